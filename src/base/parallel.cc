#include "base/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/stop_signals.h"
#include "base/thread_start.h"

namespace base {

namespace {

// One loop's shared state. Helpers hold it by shared pointer, so a helper that starts after
// its loop returned finds no task left and touches nothing of the caller's.
struct Loop {
  int n = 0;
  // Tasks handed out at a time: a thread that takes each task alone fights the others for
  // the counter when tasks are short.
  int batch = 1;
  const std::function<void(int)>* task = nullptr;
  std::atomic<int64_t> next{0};
  std::mutex mu;
  std::condition_variable idle;
  // Helpers inside Work: changed under mu, so that idle's waiter sees every change, and
  // read without it by a caller that spins before it waits.
  std::atomic<int> running{0};
  std::exception_ptr failure;  // guarded by mu
  // The caller's log, which its tasks keep on whichever thread runs them.
  const LogContext* log = nullptr;

  // Runs tasks until none is left to hand out.
  void Work() {
    for (int64_t first; (first = next.fetch_add(batch)) < n;) {
      const int64_t last = std::min<int64_t>(first + batch, n);
      try {
        for (int64_t i = first; i < last; ++i) (*task)(static_cast<int>(i));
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
    {
      // The caller waits for running to fall back, so its log outlives this share.
      AdoptLog adopted(log);
      Work();
    }
    std::lock_guard<std::mutex> lock(mu);
    if (--running == 0) idle.notify_all();
  }
};

// How long a thread that runs out of work polls for more before it sleeps. Loops come in
// quick succession (a rule's construction runs thousands of them), and waking a sleeping
// thread takes longer than many of them last; polling a little bridges the gap between two
// loops at the cost of that little CPU time when no loop follows.
constexpr std::chrono::microseconds kSpinTime{100};

// Tells the processor that this thread is polling, so that it spends less power and
// leaves more of a shared core to its sibling.
inline void PauseWhilePolling() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Calls ready() until it is true or kSpinTime has passed; the caller then waits as usual.
template <typename Ready>
void SpinUntil(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return;
      PauseWhilePolling();
    }
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

// The worker threads of the whole run, started as loops first ask for them and kept until
// the process ends (never joined: a worker may be the thread that ends the process).
class Pool {
 public:
  Pool() : max_workers_(LogicalCpus() - 1) {}

  // Offers loop to up to helpers workers; starts workers up to that number first, but
  // never more than the processors can run beside the caller: more threads than processors
  // only take turns, and each holds the address space of its stack, which a loop asking
  // for a thousand threads would exhaust.
  void Offer(const std::shared_ptr<Loop>& loop, int helpers_wanted) {
    const int helpers = std::min(helpers_wanted, max_workers_);
    if (helpers <= 0) return;
    std::lock_guard<std::mutex> lock(mu_);
    while (workers_ < helpers) {
      try {
        // A thread starts with its creator's signal mask: held here, the stop signals are
        // blocked in the worker from its first instruction, so that one sent to the process
        // reaches a thread that may hold it back (see stop_signals.h), never a worker,
        // where it would end the process in the middle of a write.
        const StopSignalsHeld held;
        StartThread([this] { Serve(); }).detach();
      } catch (const std::system_error&) {
        break;  // the workers already there and the caller share the tasks
      } catch (const std::bad_alloc&) {
        break;  // no room for another thread: the same
      }
      ++workers_;
    }
    for (int h = 0; h < std::min(helpers, workers_); ++h) queue_.push_back(loop);
    queued_.store(static_cast<int>(queue_.size()));
    ready_.notify_all();
  }

 private:
  void Serve() {
    for (;;) {
      std::shared_ptr<Loop> loop;
      SpinUntil([&] { return queued_.load(std::memory_order_relaxed) > 0; });
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        loop = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(static_cast<int>(queue_.size()));
      }
      loop->Help();
    }
  }

  const int max_workers_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Loop>> queue_;  // guarded by mu_
  std::atomic<int> queued_{0};               // queue_.size(), for polling without mu_
  int workers_ = 0;                          // guarded by mu_
};

// What ThreadsForWords divides by; SetWordsPerThread changes it.
std::atomic<uint64_t> words_per_thread{kWordsPerThread};

// The pool of this process. A child made by fork has only the thread that forked, so it
// gets a pool of its own: the parent's would hand its loops to workers that do not exist
// there, and its lock may have been held by one of them at the fork.
Pool*& ThePoolSlot();

void NewPoolInChild() { ThePoolSlot() = new Pool; }  // the parent's is left as it was

Pool*& ThePoolSlot() {
  static Pool* pool = [] {
    pthread_atfork(nullptr, nullptr, NewPoolInChild);
    return new Pool;  // lives as long as its detached workers
  }();
  return pool;
}

Pool& ThePool() { return *ThePoolSlot(); }

// The CPUs the scheduler lets this process run on; 0 when it does not say.
int AffinityCpus() {
  for (int size = 1024; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) return 0;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    const int got = sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (got == 0) return count;
    if (errno != EINVAL) return 0;  // EINVAL: the mask is wider than size CPUs
  }
  return 0;
}

// The CPUs the cgroup v2 quota of this process's group (and of every group above it) lets
// it keep busy; 0 when none is set or none can be read.
int QuotaCpus() {
  constexpr std::string_view kRoot = "/sys/fs/cgroup";
  std::string group;
  std::ifstream membership("/proc/self/cgroup");
  for (std::string line; std::getline(membership, line);) {
    if (line.rfind("0::", 0) == 0) group = line.substr(3);
  }
  int cpus = 0;
  for (std::string dir = std::string(kRoot) + group;;) {
    std::ifstream file(dir + "/cpu.max");
    std::string text;
    if (file && std::getline(file, text)) {
      if (const std::optional<int> quota = CpusOfQuota(text);
          quota && (cpus == 0 || *quota < cpus)) {
        cpus = *quota;
      }
    }
    if (dir.size() <= kRoot.size()) break;
    dir.erase(std::max(dir.rfind('/'), kRoot.size()));
  }
  return cpus;
}

int CountLogicalCpus() {
  int cpus = AffinityCpus();
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  if (const int quota = QuotaCpus(); quota > 0) cpus = std::min(cpus, quota);
  return std::max(cpus, 1);
}

}  // namespace

std::optional<int> CpusOfQuota(std::string_view cpu_max) {
  int64_t quota = 0;
  int64_t period = 0;
  const std::string text(cpu_max);
  if (std::sscanf(text.c_str(), "%" SCNd64 " %" SCNd64, &quota, &period) != 2 || quota <= 0 ||
      period <= 0) {
    return std::nullopt;  // "max 100000": no quota
  }
  return static_cast<int>(std::min<int64_t>((quota + period - 1) / period, 1 << 20));
}

int LogicalCpus() {
  // Read once: the loops that ask come by the tens of thousands.
  static const int cpus = CountLogicalCpus();
  return cpus;
}

int ThreadsForWords(int threads, uint64_t words) {
  const uint64_t per_thread = words_per_thread.load(std::memory_order_relaxed);
  return static_cast<int>(std::clamp<uint64_t>(words / per_thread, 1,
                                               static_cast<uint64_t>(std::max(threads, 1))));
}

int ThreadsForRows(int threads, int64_t rows) {
  return static_cast<int>(
      std::clamp<int64_t>(rows / kRowsPerThread, 1, std::clamp(threads, 1, kMostThreadsByRows)));
}

void SetWordsPerThread(uint64_t words) {
  words_per_thread.store(std::max<uint64_t>(words, 1), std::memory_order_relaxed);
}

void ParallelFor(int n, int threads, const std::function<void(int)>& task) {
  if (n <= 0) return;
  auto loop = std::make_shared<Loop>();
  loop->n = n;
  loop->task = &task;
  loop->log = CurrentLog();
  const int helpers = std::max(std::min(threads, n), 1) - 1;
  // Eight batches a thread keep the threads' shares even when tasks differ in length.
  loop->batch = std::max(1, n / (8 * (helpers + 1)));
  if (helpers > 0) ThePool().Offer(loop, helpers);
  loop->Work();
  if (helpers > 0) SpinUntil([&] { return loop->running.load() == 0; });
  std::unique_lock<std::mutex> lock(loop->mu);
  loop->idle.wait(lock, [&] { return loop->running == 0; });
  if (loop->failure) std::rethrow_exception(loop->failure);
}

}  // namespace base
