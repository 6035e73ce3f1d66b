// Ending a program whose memory has run out from a place that cannot throw: an allocation
// failing inside a C library (CRoaring dereferences the pointer of a failed malloc in its
// container operations instead of reporting it), caught by the allocation functions the
// programs replace (failing_allocation.cc). The program ends with the line of the stage it
// was in, as when std::bad_alloc reaches the stage.
#pragma once

#include <string>

namespace base {

// While an instance lives, EndOutOfMemory writes its line (say "out of memory while learning
// the rules"); the line of the enclosing instance comes back when it ends. The line is made
// before, so that nothing needs to be allocated once memory has run out.
class OutOfMemoryLine {
 public:
  explicit OutOfMemoryLine(const std::string& line);  // line must outlive the instance
  ~OutOfMemoryLine();
  OutOfMemoryLine(const OutOfMemoryLine&) = delete;
  OutOfMemoryLine& operator=(const OutOfMemoryLine&) = delete;

 private:
  const std::string* before_;
};

// Logs the current line (or "out of memory" outside any), even inside a QuietLog, and ends
// the process with status 1 without running destructors or flushing standard output: the
// result is either whole or not written. The first of several threads that call it writes
// its line; the others wait for the end. Allocates nothing.
[[noreturn]] void EndOutOfMemory();

}  // namespace base
