#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace base {

namespace {

// One loop's shared state. Helpers hold it by shared pointer, so a helper that starts after
// its loop returned finds no task left and touches nothing of the caller's.
struct Loop {
  int n = 0;
  const std::function<void(int)>* task = nullptr;
  std::atomic<int64_t> next{0};
  std::mutex mu;
  std::condition_variable idle;
  int running = 0;             // helpers inside Work; guarded by mu
  std::exception_ptr failure;  // guarded by mu

  // Runs tasks until none is left to hand out.
  void Work() {
    for (int64_t i; (i = next.fetch_add(1)) < n;) {
      try {
        (*task)(static_cast<int>(i));
      } catch (...) {
        std::lock_guard<std::mutex> lock(mu);
        if (!failure) failure = std::current_exception();
        next.store(n);
      }
    }
  }

  // A helper's share: nothing when the tasks are all handed out already.
  void Help() {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (next.load() >= n) return;
      ++running;
    }
    Work();
    std::lock_guard<std::mutex> lock(mu);
    if (--running == 0) idle.notify_all();
  }
};

// The worker threads of the whole run, started as loops first ask for them and kept until
// the process ends (never joined: a worker may be the thread that ends the process).
class Pool {
 public:
  // Offers loop to up to helpers workers; starts workers up to that number first.
  void Offer(const std::shared_ptr<Loop>& loop, int helpers) {
    std::lock_guard<std::mutex> lock(mu_);
    while (workers_ < helpers) {
      try {
        std::thread([this] { Serve(); }).detach();
      } catch (const std::system_error&) {
        break;  // the workers already there and the caller share the tasks
      }
      ++workers_;
    }
    for (int h = 0; h < helpers; ++h) queue_.push_back(loop);
    ready_.notify_all();
  }

 private:
  void Serve() {
    for (;;) {
      std::shared_ptr<Loop> loop;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        loop = std::move(queue_.front());
        queue_.pop_front();
      }
      loop->Help();
    }
  }

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Loop>> queue_;  // guarded by mu_
  int workers_ = 0;                          // guarded by mu_
};

// What ThreadsForWords divides by; SetWordsPerThread changes it.
std::atomic<uint64_t> words_per_thread{kWordsPerThread};

Pool& ThePool() {
  static Pool* pool = new Pool;  // lives as long as its detached workers
  return *pool;
}

}  // namespace

int LogicalCpus() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

int ThreadsForWords(int threads, uint64_t words) {
  const uint64_t per_thread = words_per_thread.load(std::memory_order_relaxed);
  return static_cast<int>(std::clamp<uint64_t>(words / per_thread, 1,
                                               static_cast<uint64_t>(std::max(threads, 1))));
}

void SetWordsPerThread(uint64_t words) {
  words_per_thread.store(std::max<uint64_t>(words, 1), std::memory_order_relaxed);
}

void ParallelFor(int n, int threads, const std::function<void(int)>& task) {
  if (n <= 0) return;
  auto loop = std::make_shared<Loop>();
  loop->n = n;
  loop->task = &task;
  const int helpers = std::min(threads, n) - 1;
  if (helpers > 0) ThePool().Offer(loop, helpers);
  loop->Work();
  std::unique_lock<std::mutex> lock(loop->mu);
  loop->idle.wait(lock, [&] { return loop->running == 0; });
  if (loop->failure) std::rethrow_exception(loop->failure);
}

}  // namespace base
