// The C allocation functions of the programs (not of the library or the tests): glibc's,
// except that a request that fails for want of memory ends the program with the line of its
// stage (base::EndOutOfMemory) instead of handing a null pointer to code that may not check
// it. Linked into tarvel, vemmet and rulemodel only; replacing them in the library would
// replace them in every program that links it.
//
// Left out under sanitizers, whose runtimes replace these functions themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEL_SANITIZED_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TARVEL_SANITIZED_ALLOCATION 1
#endif
#endif

#ifndef TARVEL_SANITIZED_ALLOCATION

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "base/out_of_memory.h"

// glibc's own allocator entry points keep their names.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}
// NOLINTEND(readability-identifier-naming)

namespace {

// Set while a thread ends the program: an allocation failing inside the ending (say when
// the log's clock reads the time zone) returns null as usual rather than end it again.
thread_local bool endingHere = false;

// The allocation, or the end of the program when it failed.
void* Checked(void* p) {
  if (p == nullptr && !endingHere) {
    endingHere = true;
    base::EndOutOfMemory();
  }
  return p;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept { return Checked(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) noexcept {
  // An overflowing product is a request no memory can meet, which ends the program too.
  return Checked(__libc_calloc(count, size));
}

void* realloc(void* p, size_t size) noexcept {
  void* moved = __libc_realloc(p, size);
  // realloc(p, 0) frees p and may return null: not a failure.
  return size == 0 ? moved : Checked(moved);
}

void* reallocarray(void* p, size_t count, size_t size) noexcept {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return Checked(nullptr);
  }
  return realloc(p, bytes);
}

void* memalign(size_t alignment, size_t size) noexcept {
  return Checked(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return Checked(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  // A bad alignment is the caller's error, reported as posix_memalign reports it.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) {
    return EINVAL;
  }
  void* p = Checked(__libc_memalign(alignment, size));
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

#endif  // TARVEL_SANITIZED_ALLOCATION
