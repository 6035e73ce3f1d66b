#include "base/parallel.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cmd/sanitized.h"

namespace base {
namespace {

using ::testing::ElementsAre;

TEST(ParallelForTest, RunsEveryTaskOnceWhateverTheThreadCount) {
  struct Case {
    int n;
    int threads;
    const char* why;
  } cases[] = {
      {0, 4, "no task"},
      {1, 4, "fewer tasks than threads"},
      {100, 1, "the calling thread alone"},
      {100, 0, "no thread asked for: the caller still runs them"},
      {1000, 3, "more tasks than threads"},
  };
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> runs(c.n);
    ParallelFor(c.n, c.threads, [&](int i) { runs[i].fetch_add(1); });
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(runs[i].load(), 1) << c.why << ", task " << i;
  }
}

TEST(ParallelForTest, UsesAtMostTheThreadsAskedForAndTheProcessors) {
  struct Case {
    int n;
    int threads;
    size_t most;
    const char* why;
  } cases[] = {
      {64, 2, 2, "the threads asked for"},
      // Threads beyond the processors would only take turns, each holding a stack's
      // address space: a loop that asks for a thousand gets at most one a processor.
      {200, 1000, static_cast<size_t>(LogicalCpus()), "the processors"},
  };
  for (const Case& c : cases) {
    std::mutex mu;
    std::set<std::thread::id> seen;
    ParallelFor(c.n, c.threads, [&](int) {
      {
        std::lock_guard<std::mutex> lock(mu);
        seen.insert(std::this_thread::get_id());
      }
      // Tasks that last leave time for every thread started to take some.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_LE(seen.size(), c.most) << c.why;
  }
}

// The tasks run at once: each waits for all others to start, which only ends when as many
// threads as tasks run together.
TEST(ParallelForTest, TasksRunConcurrently) {
  const int n = std::min(3, LogicalCpus());
  std::atomic<int> started{0};
  ParallelFor(n, n, [&](int) {
    started.fetch_add(1);
    while (started.load() < n) std::this_thread::yield();
  });
  EXPECT_EQ(started.load(), n);
}

// Running out of memory inside a task must reach the caller, not end the process.
TEST(ParallelForTest, RethrowsATaskExceptionAfterJoining) {
  std::atomic<int> finished{0};
  EXPECT_THROW(ParallelFor(50, 4,
                           [&](int i) {
                             if (i == 7) throw std::bad_alloc();
                             finished.fetch_add(1);
                           }),
               std::bad_alloc);
  EXPECT_LT(finished.load(), 50);

  EXPECT_THROW(ParallelFor(1, 1, [](int) { throw std::runtime_error("x"); }), std::runtime_error);

  // Many tasks go out in batches: a throw inside a batch still stops the loop and reaches
  // the caller.
  std::atomic<int> ran{0};
  EXPECT_THROW(ParallelFor(10000, 3,
                           [&](int i) {
                             ran.fetch_add(1);
                             if (i == 5003) throw std::bad_alloc();
                           }),
               std::bad_alloc);
  EXPECT_LT(ran.load(), 10000);
}

TEST(ParallelMapTest, ResultsComeInTaskOrder) {
  // Early tasks finish last, so finishing order and task order differ.
  std::vector<std::string> out = ParallelMap(6, 3, [](int i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (6 - i)));
    return std::to_string(i * i);
  });
  EXPECT_THAT(out, ElementsAre("0", "1", "4", "9", "16", "25"));
  EXPECT_TRUE(ParallelMap(0, 2, [](int i) { return i; }).empty());
}

// A thread per kWordsPerThread words, never more than asked for, never fewer than one.
TEST(ThreadsForWordsTest, OneThreadPerShareOfTheWork) {
  // The test program runs with a word per thread; this test reads the programs' figure.
  SetWordsPerThread(kWordsPerThread);
  struct Restore {
    ~Restore() { SetWordsPerThread(1); }
  } restore;
  struct Case {
    int threads;
    uint64_t words;
    int want;
  };
  const uint64_t share = kWordsPerThread;
  for (const Case& c : {Case{4, 0, 1}, Case{4, share - 1, 1}, Case{4, share, 1},
                        Case{4, 2 * share, 2}, Case{4, 3 * share + 1, 3}, Case{4, 100 * share, 4},
                        Case{1, 100 * share, 1}, Case{0, 100 * share, 1}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.words << " words");
    EXPECT_EQ(ThreadsForWords(c.threads, c.words), c.want);
  }
}

// A whole learning without -p: a thread per kRowsPerThread rows, within what it may take and
// kMostThreadsByRows.
TEST(ThreadsForRowsTest, OneThreadPerShareOfTheRows) {
  struct Case {
    int threads;
    int64_t rows;
    int want;
  };
  const int64_t share = kRowsPerThread;
  for (const Case& c :
       {Case{15, 0, 1}, Case{15, 200, 1}, Case{15, share - 1, 1}, Case{15, 2 * share + 1, 2},
        Case{15, 1000 * share, kMostThreadsByRows}, Case{4, 1000 * share, 4},
        Case{1, 1000 * share, 1}, Case{0, 1000 * share, 1}}) {
    EXPECT_EQ(ThreadsForRows(c.threads, c.rows), c.want) << c.threads << " threads, " << c.rows;
  }
}

TEST(LogicalCpusTest, AtLeastOneAndNoMoreThanTheAffinityMaskAllows) {
  EXPECT_GE(LogicalCpus(), 1);
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  EXPECT_LE(LogicalCpus(), CPU_COUNT(&allowed));
}

TEST(LogicalCpusTest, TheQuotaOfACgroupRoundsUp) {
  struct Case {
    const char* cpu_max;
    std::optional<int> cpus;
  } cases[] = {
      {"max 100000", std::nullopt},                        // no quota
      {"100000 100000", 1},         {"150000 100000", 2},  // one and a half CPUs keep two threads
                                                           // busy part of the time
      {"50000 100000", 1},          {"400000 100000\n", 4}, {"", std::nullopt},
      {"0 100000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CpusOfQuota(c.cpu_max), c.cpus) << c.cpu_max;
}

// The threads of this process, as the kernel lists them.
int ThreadsOfProcess() {
  int threads = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) threads += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return threads;
}

// A child made by fork has the forking thread only: its loops must start workers of their
// own rather than hand their tasks to the parent's, which it does not have.
TEST(ParallelForTest, AForkedChildStartsWorkersOfItsOwn) {
  if (LogicalCpus() < 3) GTEST_SKIP() << "needs three CPUs";
  if (cmdtest::kThreadSanitized) {
    GTEST_SKIP() << "ThreadSanitizer cannot start threads in the child of a process with threads";
  }
  ParallelFor(64, 3, [](int) {});  // the parent's pool has its workers
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ParallelFor(64, 3, [](int) {});
    _exit(ThreadsOfProcess() >= 3 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's loop started no worker";
}

}  // namespace
}  // namespace base
