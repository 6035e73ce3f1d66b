#include "base/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/parallel.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAreArray;

// Keeps the lines it is given, from any thread.
class Lines : public LogSink {
 public:
  void Write(std::string_view line) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.emplace_back(line);
  }
  // The lines without their time stamps.
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> messages;
    for (const std::string& line : lines_) messages.push_back(line.substr(20));
    return messages;
  }
  std::vector<std::string> Whole() {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

TEST(LogScopeTest, LinesGoToTheSinkAtTheScopesVerbosity) {
  struct Case {
    int verbosity;
    std::vector<std::string> expected;
  } cases[] = {
      {0, {"warning\n"}},
      {1, {"warning\n", "stage\n"}},
      {2, {"warning\n", "stage\n", "detail\n"}},
  };
  for (const Case& c : cases) {
    Lines lines;
    {
      LogScope scope(c.verbosity, &lines);
      Log(LogLevel::kWarning, "warning");
      Log(LogLevel::kStage, "stage\n");
      Log(LogLevel::kDetail, "detail");
    }
    Log(LogLevel::kWarning, "after the scope");  // to standard error again
    EXPECT_EQ(lines.Messages(), c.expected) << c.verbosity;
  }
  Lines stamped;
  {
    LogScope scope(2, &stamped);
    Log("x");
  }
  EXPECT_THAT(
      stamped.Whole(),
      ElementsAre(MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} x\n")));
}

// Runs fn(0) .. fn(n - 1) at once on n threads: each task waits for all others to start, so
// the workers of the pool run all but one.
void AllAtOnce(int n, const std::function<void(int)>& fn) {
  std::atomic<int> started{0};
  ParallelFor(n, n, [&](int i) {
    started.fetch_add(1);
    while (started.load() < n) std::this_thread::yield();
    fn(i);
  });
}

int Threads() { return std::min(4, LogicalCpus()); }

// A loop's tasks log as the thread that started it, on whichever thread they run.
TEST(LogScopeTest, TheTasksOfALoopLogIntoTheCallersScope) {
  Lines lines;
  {
    LogScope scope(1, &lines);
    AllAtOnce(Threads(), [](int i) {
      Logf(LogLevel::kStage, "task {}", i);
      Logf(LogLevel::kDetail, "too detailed {}", i);
    });
  }
  std::vector<std::string> expected;
  for (int i = 0; i < Threads(); ++i) expected.push_back("task " + std::to_string(i) + "\n");
  EXPECT_THAT(lines.Messages(), UnorderedElementsAreArray(expected));
}

// A quiet learning (the folds of a cross-validation) beside a verbose one silences only
// itself, also in its loops, and an inner scope holds until it ends.
TEST(LogScopeTest, QuietLogSilencesOnlyItsOwnThread) {
  Lines verbose_lines;
  Lines quiet_lines;
  std::thread verbose([&] {
    LogScope scope(2, &verbose_lines);
    for (int i = 0; i < 50; ++i) Logf("verbose {}", i);
  });
  std::thread quiet([&] {
    LogScope scope(2, &quiet_lines);
    {
      QuietLog silence;
      for (int i = 0; i < 50; ++i) Logf(LogLevel::kWarning, "silenced {}", i);
      AllAtOnce(Threads(), [](int i) { Logf(LogLevel::kWarning, "silenced task {}", i); });
    }
    Log("after");
  });
  verbose.join();
  quiet.join();
  EXPECT_EQ(verbose_lines.Messages().size(), 50u);
  EXPECT_THAT(quiet_lines.Messages(), ElementsAre("after\n"));
  EXPECT_THAT(verbose_lines.Messages().back(), EndsWith("verbose 49\n"));
}

}  // namespace
}  // namespace base
