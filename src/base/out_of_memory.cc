/*
 * Keeps a process-wide pointer to the current line, which scoped instances swap in and put back,
 * so they must end in reverse order of creation.
 */
#include "base/out_of_memory.h"

#include <unistd.h>

#include <atomic>

#include "base/log.h"

namespace base {

namespace {

std::atomic<const std::string*> current{nullptr};
std::atomic<bool> ending{false};

}  // namespace

OutOfMemoryLine::OutOfMemoryLine(const std::string& line) : before_(current.exchange(&line)) {}

OutOfMemoryLine::~OutOfMemoryLine() { current.store(before_); }

void EndOutOfMemory() {
  if (!ending.exchange(true)) {
    const std::string* line = current.load();
    LogAnyway(line != nullptr ? std::string_view(*line) : "out of memory");
    ::_exit(1);
  }
  // pause returns after a handled signal, hence the loop.
  for (;;) ::pause();
}

}  // namespace base
