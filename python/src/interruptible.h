// Long work that Ctrl-C can stop: it runs on its own thread with the GIL released, while the
// calling thread wakes every kPollPeriod to let Python run its signal handlers and to call
// on_wake (which hands the work's log lines to Python), and once more when the work has
// ended. A handler that raises (KeyboardInterrupt) sets the stop flag, which the work reads
// as it would a spent time budget; the work ends soon after, and the exception is raised
// once its thread has ended, so no thread outlives the call. A thread that cannot
// start is out of memory.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/thread_start.h"
#include "stage.h"

namespace pyrules {

inline constexpr std::chrono::milliseconds kPollPeriod{100};

// Runs work(stop) and returns what it returns; on_wake() is called with the GIL held and
// reports an exception by leaving it set in the interpreter, which is raised as a handler's.
// REQUIRES: the GIL is held.
template <typename Work, typename OnWake>
auto RunInterruptibly(Work work, OnWake on_wake)
    -> decltype(work(std::declval<const std::atomic<bool>&>())) {
  std::atomic<bool> stop{false};
  std::optional<decltype(work(stop))> result;
  std::exception_ptr failure;
  std::optional<pybind11::error_already_set> interrupted;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  {
    pybind11::gil_scoped_release release;
    std::thread worker;
    try {
      worker = base::StartThread([&] {
        try {
          result.emplace(work(stop));
        } catch (...) {
          failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
      });
    } catch (const std::bad_alloc&) {
      throw StageOutOfMemory(kStartingThread);
    } catch (const std::system_error&) {
      throw StageOutOfMemory(kStartingThread);  // EAGAIN: no room for its stack
    }
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, kPollPeriod, [&] { return done; })) {
      lock.unlock();
      {
        pybind11::gil_scoped_acquire acquire;
        on_wake();
        // A signal handler may have raised inside on_wake's calls into Python too.
        if (!interrupted && (PyErr_Occurred() != nullptr || PyErr_CheckSignals() != 0)) {
          interrupted.emplace();  // takes the pending exception out of the interpreter
          stop = true;
        }
      }
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  on_wake();
  if (!interrupted && PyErr_Occurred() != nullptr) interrupted.emplace();
  if (interrupted) throw std::move(*interrupted);
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace pyrules
