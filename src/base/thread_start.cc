#include "base/thread_start.h"

#include <sys/mman.h>

#include <exception>
#include <new>
#include <utility>

namespace base {

namespace {

// Mapped rather than taken from malloc, so that freeing it hands the address space back at
// once instead of keeping it in an arena.
void* HoldHeadroom() {
  void* held = ::mmap(nullptr, kThreadHeadroomBytes, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (held == MAP_FAILED) throw std::bad_alloc();
  return held;
}

}  // namespace

std::thread StartThread(std::function<void()> body) {
  void* held = HoldHeadroom();
  try {
    return std::thread([held, body = std::move(body)] {
      ::munmap(held, kThreadHeadroomBytes);
      // The exception machinery's per-thread data, taken now, while there is room: it is
      // what the thread needs to report running out of memory later (std::bad_alloc).
      // (Read into a volatile: the function is pure, and a call whose value is unused goes.)
      [[maybe_unused]] volatile int uncaught = std::uncaught_exceptions();
      body();
    });
  } catch (...) {
    ::munmap(held, kThreadHeadroomBytes);
    throw;
  }
}

}  // namespace base
