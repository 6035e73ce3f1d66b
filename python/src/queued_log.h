// A learning's log lines on their way to Python. The learning runs on its own thread with
// the GIL released, and its parallel loops log from the pool's workers, none of which may
// call into Python; they queue the lines, and the thread that called the learning, which
// holds the GIL whenever it wakes, writes them to Python's sys.stderr, where a redirection
// (contextlib.redirect_stderr, pytest's capture) finds them.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log.h"

namespace pyrules {

class QueuedLog : public base::LogSink {
 public:
  // Any thread.
  void Write(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }

  // Writes the queued lines to sys.stderr as it is now. REQUIRES: the GIL is held. A
  // missing or broken sys.stderr loses the lines, as a closed standard error would; a
  // KeyboardInterrupt raised while writing is left set in the interpreter for the caller.
  void Emit() {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(mutex_);
      lines.swap(lines_);
    }
    if (lines.empty()) return;
    try {
      pybind11::object stderr_file = pybind11::module_::import("sys").attr("stderr");
      if (stderr_file.is_none()) return;
      for (const std::string& line : lines) stderr_file.attr("write")(line);
    } catch (pybind11::error_already_set& error) {
      if (error.matches(PyExc_KeyboardInterrupt)) error.restore();
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;  // guarded by mutex_
};

}  // namespace pyrules
