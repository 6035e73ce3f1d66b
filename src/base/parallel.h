// Parallel loops over a known number of tasks: the one way this codebase runs work on
// several threads. A loop returns once every task has ended.
//
// A loop asks for a number of threads, the calling thread among them. The others come from
// one pool of worker threads for the whole run, started as loops first ask for them, so a
// run starts about as many threads as its widest loop instead of some for every loop, and
// never more than the logical CPUs (the caller among them). The calling thread works on its
// own loop's tasks and never waits for a worker that has not started on them, so loops
// inside tasks cannot deadlock, and when the system refuses to start a worker (too many
// threads or too little memory for its stack) the loop goes on with the threads it has: at
// worst the calling thread runs every task itself. The first exception a task throws stops
// the handing out of further tasks and is rethrown by the loop once every thread has
// stopped, so running out of memory inside a task reaches the caller as std::bad_alloc
// instead of ending the process.
//
// A task logs as the thread that started its loop (base::LogScope), whichever thread runs
// it. A child process made by fork starts workers of its own as its loops ask for them.
//
// Tasks are handed out in index order, a few at a time when there are many of them (about
// eight batches a thread); results come back in index order, whatever order the tasks
// finish in, so a caller that reduces them in a loop gets the same answer with any number of
// threads. A thread that runs out of tasks polls for a short while before it sleeps, since
// the next loop usually follows within microseconds and waking a sleeping thread takes
// longer than that.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// The logical CPUs this process may run on, at least 1: those its affinity mask allows
// (taskset, a container's cpuset), no more than its cgroup's CPU quota rounded up. Read once.
int LogicalCpus();
// The CPUs a cgroup v2 cpu.max line ("QUOTA PERIOD", or "max PERIOD") lets a process keep
// busy, rounded up; nothing when it sets no quota.
std::optional<int> CpusOfQuota(std::string_view cpu_max);

// The threads worth asking for a loop whose tasks together read about `words` 64-bit words
// of dense sets: at most `threads`, one per kWordsPerThread words, at least one. Handing a
// task to a worker and waiting for it costs about as much as counting that many words, so
// a small loop stays on the calling thread; its results do not depend on the choice.
inline constexpr uint64_t kWordsPerThread = uint64_t{1} << 16;
int ThreadsForWords(int threads, uint64_t words);
// The threads worth starting for a whole learning on a table of `rows` rows when the user
// left the count to the program: at most `threads` and kMostThreadsByRows, one per
// kRowsPerThread rows, at least one. Measured with bench/default_threads.sh on a 15-CPU
// machine: up to 5.7k rows every thread beyond the first made tarvel slower (200 rows:
// 0.16 s on one thread, 0.57 s on 15, with 15 times the CPU time); on adult's 34k rows two
// threads cut the wall time by a quarter; on 270k and 1.1M rows four threads were the
// fastest, eight about as fast, and fifteen slower than eight, with half again the memory.
inline constexpr int64_t kRowsPerThread = 16384;
inline constexpr int kMostThreadsByRows = 8;
int ThreadsForRows(int threads, int64_t rows);
// Changes the words per thread ThreadsForWords reads (at least 1), for the whole process.
// The tests set 1, so that the loops over their small tables run on several threads as a
// large table's do.
void SetWordsPerThread(uint64_t words);

// Runs task(0) .. task(n - 1) on at most `threads` threads and returns when all have ended.
void ParallelFor(int n, int threads, const std::function<void(int)>& task);

// The values of fn(0) .. fn(n - 1), in index order, computed on at most `threads` threads.
template <typename Fn>
auto ParallelMap(int n, int threads, const Fn& fn) -> std::vector<decltype(fn(0))> {
  using T = decltype(fn(0));
  std::vector<std::optional<T>> slots(n > 0 ? n : 0);
  ParallelFor(n, threads, [&](int i) { slots[i].emplace(fn(i)); });
  std::vector<T> values;
  values.reserve(slots.size());
  for (std::optional<T>& slot : slots) values.push_back(std::move(*slot));
  return values;
}

}  // namespace base
