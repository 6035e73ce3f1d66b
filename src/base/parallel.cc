#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace base {

int LogicalCpus() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

void ParallelFor(int n, int threads, const std::function<void(int)>& task) {
  if (n <= 0) return;
  std::atomic<int64_t> next{0};
  std::mutex mu;
  std::exception_ptr failure;  // guarded by mu
  const auto work = [&] {
    for (int64_t i; (i = next.fetch_add(1)) < n;) {
      try {
        task(static_cast<int>(i));
      } catch (...) {
        std::lock_guard<std::mutex> lock(mu);
        if (!failure) failure = std::current_exception();
        next.store(n);
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    const int extra = std::min(threads, n) - 1;
    helpers.reserve(std::max(extra, 0));
    for (int t = 0; t < extra; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the threads already started and this one share the tasks
      }
    }
    work();
  }  // joins the helpers
  if (failure) std::rethrow_exception(failure);
}

}  // namespace base
