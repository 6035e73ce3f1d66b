/*
 * Redirects four allocation imports of an already loaded library to throwing wrappers by rewriting
 * its global offset table in memory. Guard finds the library from the address of one of its
 * functions, RewriteImports reads its dynamic section, and RewriteSlots picks the relocations to
 * change by type and symbol name. The wrappers reach the real allocator through this module's own
 * imports, so CRoaring has to be a separate library: patching the module itself would make them
 * call themselves.
 */
#include "roaring_allocation.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <roaring/roaring.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pyrules {

namespace {

void* Malloc(size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr && size != 0) throw std::bad_alloc();
  return p;
}

// calloc also returns null when count * size overflows; both factors are nonzero then, so that
// throws too.
void* Calloc(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (p == nullptr && count != 0 && size != 0) throw std::bad_alloc();
  return p;
}

// When realloc fails the old block stays allocated, so p is still valid for its owner while the
// exception unwinds.
void* Realloc(void* p, size_t size) {
  void* moved = std::realloc(p, size);
  // realloc(p, 0) frees p and may return null: not a failure.
  if (moved == nullptr && size != 0) throw std::bad_alloc();
  return moved;
}

// The error comes back as the return value, not in errno. Other codes, such as EINVAL for a bad
// alignment, go to the caller unchanged.
int PosixMemalign(void** out, size_t alignment, size_t size) {
  const int failed = ::posix_memalign(out, alignment, size);
  if (failed == ENOMEM) throw std::bad_alloc();
  return failed;
}

struct Replacement {
  const char* name;
  void* function;
};

// Each function is called through a slot typed for the C original, so its signature must match
// exactly. free needs no entry, since the blocks come from the ordinary allocator.
const Replacement kReplacements[] = {
    {"malloc", reinterpret_cast<void*>(&Malloc)},
    {"calloc", reinterpret_cast<void*>(&Calloc)},
    {"realloc", reinterpret_cast<void*>(&Realloc)},
    {"posix_memalign", reinterpret_cast<void*>(&PosixMemalign)},
};

#if defined(__x86_64__)
// JUMP_SLOT entries serve calls through the procedure linkage table, GLOB_DAT entries code that
// loads the function's address from the offset table.
constexpr uint32_t kSlotRelocations[] = {R_X86_64_JUMP_SLOT, R_X86_64_GLOB_DAT};
#elif defined(__aarch64__)
constexpr uint32_t kSlotRelocations[] = {R_AARCH64_JUMP_SLOT, R_AARCH64_GLOB_DAT};
#else
constexpr uint32_t kSlotRelocations[] = {};
#endif

bool IsSlot(uint32_t type) {
  for (uint32_t slot : kSlotRelocations) {
    if (type == slot) return true;
  }
  return false;
}

// The dynamic section's addresses: glibc relocates them in place on these platforms, but a
// loader that leaves them as offsets is read right too.
template <typename T>
T* At(ElfW(Addr) base, ElfW(Addr) address) {
  // With base 0x7f0000000000, 0x3000 lies below it and becomes 0x7f0000003000, while
  // 0x7f0000003000 is returned as it is.
  return reinterpret_cast<T*>(address < base ? base + address : address);
}

// Writes function into the slot, which full RELRO leaves read-only.
bool Overwrite(void** slot, void* function) {
  const uintptr_t page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // mprotect needs a page-aligned address: with 4096-byte pages a slot at 0x5018 gives 0x5000.
  void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(slot) & ~(page_size - 1));
  if (::mprotect(page, page_size, PROT_READ | PROT_WRITE) != 0) return false;
  // Atomic, so a thread calling through the slot meanwhile reads either the old address or the new
  // one, not a mix.
  __atomic_store_n(slot, function, __ATOMIC_RELEASE);
  return true;
}

// Rewrites the slots of the relocations [relocations, relocations + bytes) that import one
// of the replaced functions; the number rewritten.
int RewriteSlots(ElfW(Addr) base, const ElfW(Rela) * relocations, size_t bytes,
                 const ElfW(Sym) * symbols, const char* names) {
  int rewritten = 0;
  for (size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
    const ElfW(Rela)& r = relocations[i];
    if (!IsSlot(ELF64_R_TYPE(r.r_info))) continue;
    const char* name = names + symbols[ELF64_R_SYM(r.r_info)].st_name;
    for (const Replacement& replacement : kReplacements) {
      if (std::strcmp(name, replacement.name) != 0) continue;
      if (Overwrite(reinterpret_cast<void**>(base + r.r_offset), replacement.function)) {
        ++rewritten;
      }
    }
  }
  return rewritten;
}

int RewriteImports(const link_map* library) {
  const ElfW(Addr) base = library->l_addr;
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  const ElfW(Rela)* plt = nullptr;
  const ElfW(Rela)* data = nullptr;
  size_t plt_bytes = 0, data_bytes = 0;
  // The tags come in no fixed order, so the addresses and sizes are gathered first and the slots
  // rewritten after the loop.
  for (const ElfW(Dyn)* d = library->l_ld; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB:
        symbols = At<const ElfW(Sym)>(base, d->d_un.d_ptr);
        break;
      case DT_STRTAB:
        names = At<const char>(base, d->d_un.d_ptr);
        break;
      case DT_JMPREL:
        plt = At<const ElfW(Rela)>(base, d->d_un.d_ptr);
        break;
      case DT_PLTRELSZ:
        plt_bytes = d->d_un.d_val;
        break;
      case DT_RELA:
        data = At<const ElfW(Rela)>(base, d->d_un.d_ptr);
        break;
      case DT_RELASZ:
        data_bytes = d->d_un.d_val;
        break;
      default:
        break;
    }
  }
  if (symbols == nullptr || names == nullptr) return 0;
  int rewritten = 0;
  if (plt != nullptr) rewritten += RewriteSlots(base, plt, plt_bytes, symbols, names);
  if (data != nullptr) rewritten += RewriteSlots(base, data, data_bytes, symbols, names);
  return rewritten;
}

bool Guard() {
  // The library that holds CRoaring's functions, whatever its file is called.
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&roaring_bitmap_create_with_capacity), &info) == 0) {
    return false;
  }
  // RTLD_NOLOAD yields a handle only for a library already in the process, so no second copy gets
  // patched by mistake.
  void* handle = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  link_map* library = nullptr;
  const bool found = ::dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library != nullptr;
  const bool guarded = found && RewriteImports(library) > 0;
  ::dlclose(handle);  // the module's own reference keeps the library loaded
  return guarded;
}

}  // namespace

bool GuardRoaringAllocations() {
  // Initialised once even under concurrent first calls; a false result is kept as well, with no
  // second attempt.
  static const bool guarded = Guard();
  return guarded;
}

}  // namespace pyrules
