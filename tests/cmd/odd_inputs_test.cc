// Runs the real programs on inputs and in conditions that a normal run never meets: odd
// files, output that cannot be written, signals, and memory or threads running out. Every
// case ends with a clear result: either a complete rule set on standard output, or a line
// that says why on standard error, status 1 and nothing on standard output (or, for a signal, the
// program ended by it with nothing on standard output). Never an abort, a hang or partial output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cmd/run_program.h"
#include "cmd/sanitized.h"

namespace {

using cmdtest::Launch;
using cmdtest::Outcome;
using cmdtest::Program;
using cmdtest::RunProgram;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(10);
const std::string kSmall = TEST_DATA_DIR "/cli/small.csv";
const std::string kKrVsKp = SHARED_DATA_DIR "/kr-vs-kp.train.csv";

using cmdtest::kSanitized;

class OddInputTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "odd_inputsXXXXXX";
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  Outcome Run(const std::vector<std::string>& args, const Launch& launch = {}) {
    return RunProgram(GetParam().binary, args, kTimeout, launch);
  }

  // The program run by sh under `ulimit <limit>`; false when the limit cannot be set here.
  bool RunLimited(const std::string& limit, const std::vector<std::string>& args, Outcome* run) {
    if (RunProgram("/bin/sh", {"-c", "ulimit " + limit}, kTimeout).status != 0) return false;
    std::vector<std::string> all = {"-c", "ulimit " + limit + " && exec \"$0\" \"$@\"",
                                    GetParam().binary};
    all.insert(all.end(), args.begin(), args.end());
    *run = RunProgram("/bin/sh", all, kTimeout);
    return true;
  }

  std::string dir_;
};

INSTANTIATE_TEST_SUITE_P(Programs, OddInputTest,
                         ::testing::Values(cmdtest::kTarvel, cmdtest::kVemmet),
                         cmdtest::ProgramName);

// A failed run: status 1, nothing on standard output, and the reason as the last dated
// line of standard error, short whatever the input held.
void ExpectFailure(const Outcome& run, const std::string& message, const std::string& why) {
  EXPECT_EQ(run.status, 1) << why << ": " << run.err;
  EXPECT_EQ(run.out, "") << why;
  const size_t start = run.err.rfind('\n', run.err.size() - std::min<size_t>(run.err.size(), 2));
  const std::string last = run.err.substr(start == std::string::npos ? 0 : start + 1);
  EXPECT_THAT(last, MatchesRegex("[0-9/]+ [0-9:]+ [^\n]*\n")) << why;
  EXPECT_THAT(last, HasSubstr(message)) << why;
  EXPECT_LT(last.size(), 1000u) << why;
}

// What a run writes to standard output when it writes its result whole.
constexpr char kWholeResult[] = "(Rule [0-9]+: [^\n]*\n)*Obj: [^\n]*\n";

// A complete result: status 0 and standard output ending in the objective line.
void ExpectCompleteResult(const Outcome& run, const std::string& why) {
  EXPECT_EQ(run.status, 0) << why << ": " << run.err;
  EXPECT_THAT(run.out, MatchesRegex(kWholeResult)) << why;
}

TEST_P(OddInputTest, BadInputsFailWithOneLine) {
  const std::string huge_cell(8 << 20, '1');
  struct Case {
    std::vector<std::string> args;
    std::string input;  // written to a file named by -d when not empty
    std::string message;
    std::string why;
  } cases[] = {
      {{"-d", dir_}, "", "read " + dir_ + ": Is a directory", "a directory"},
      {{"-d", "/proc/self/mem"},
       "",
       "read /proc/self/mem: Input/output error",
       "a file whose reading fails"},
      {{"-d", dir_ + "/missing.csv"},
       "",
       "open " + dir_ + "/missing.csv: No such file",
       "a missing file"},
      {{}, "", "Invalid CSV: empty input, no header", "empty standard input"},
      {{}, "# one\n# two\n", "Invalid CSV: empty input, no header", "comments only"},
      {{},
       "a,label,b,label\n1,1,0,0\n",
       "Invalid CSV: label column \"label\" appears more than once",
       "the label column twice"},
      {{},
       "a,label\n" + huge_cell + ",1\n",
       "Invalid CSV: line 2, column \"a\"",
       "an 8 MB cell, quoted in a short message"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (!c.input.empty()) args.insert(args.end(), {"-d", Write("input.csv", c.input)});
    args.insert(args.end(), {"-l", "label"});
    ExpectFailure(Run(args), c.message, c.why);
  }
}

// A FIFO is read like a file.
TEST_P(OddInputTest, ReadsAFifo) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::jthread writer([&] { std::ofstream(fifo) << std::ifstream(kSmall).rdbuf(); });
  ExpectCompleteResult(Run({"-d", fifo, "-l", "label"}), "a FIFO");
}

TEST_P(OddInputTest, AnUnwritableResultIsAnError) {
  Outcome run = Run({"-d", kSmall, "-l", "label"}, Launch{.stdout_path = "/dev/full"});
  ExpectFailure(run, "error writing standard output: No space left on device",
                "standard output on a full device");
  EXPECT_THAT(run.err, Not(HasSubstr("Done.")));
}

// A reader that goes away early ends the program quietly (as SIGPIPE ends other filters) or
// lets it finish; it never hangs or fails with a message.
TEST_P(OddInputTest, AClosedPipeDoesNotHang) {
  Outcome run = RunProgram(
      "/bin/bash",
      {"-c", "\"$0\" \"$@\" 2>/dev/null | head -c 10 >/dev/null; echo \"status=${PIPESTATUS[0]}\"",
       GetParam().binary, "-d", kSmall, "-l", "label"},
      kTimeout);
  EXPECT_FALSE(run.timed_out);
  EXPECT_THAT(run.out, MatchesRegex("status=(0|141)\n")) << run.err;
}

// A stopping signal during a run ends it with nothing written, or (when the run was quicker)
// after the whole result: the run may have ended normally, or the signal may have come while
// the result was written (which finishes first) or after it, while the process ended.
TEST_P(OddInputTest, AStopSignalLeavesNoPartialOutput) {
  for (int signal : {SIGINT, SIGTERM}) {
    Outcome run = Run({"-d", kKrVsKp, "-l", "label", "-p", "2"},
                      Launch{.signal = signal, .signal_after = std::chrono::milliseconds(300)});
    if (run.signal == 0) {
      ExpectCompleteResult(run, strsignal(signal));
      continue;
    }
    EXPECT_EQ(run.signal, signal);
    if (!run.out.empty()) {
      EXPECT_THAT(run.out, MatchesRegex(kWholeResult)) << strsignal(signal);
    }
  }
}

TEST_P(OddInputTest, RunningOutOfMemoryIsAnError) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not apply under a sanitizer";
  Outcome run;
  // Standard input that never ends fills any memory.
  if (!RunLimited("-v 1000000", {"-d", "/dev/zero", "-l", "label"}, &run)) {
    GTEST_SKIP() << "cannot limit the address space here";
  }
  ExpectFailure(run, "out of memory while loading the data", "endless input");

  // A table that loads but leaves little room to learn: any ending but an abort.
  ASSERT_TRUE(RunLimited("-v 100000", {"-d", kKrVsKp, "-l", "label", "-p", "2", "-k", "4"}, &run));
  if (run.status == 0) {
    ExpectCompleteResult(run, "small address space");
  } else {
    ExpectFailure(run, "out of memory while ", "small address space");
  }
}

// More threads than the process may start: the work goes on with those it has.
TEST_P(OddInputTest, ThreadsThatCannotStartLowerTheParallelism) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not apply under a sanitizer";
  // With random candidates the subproblem improvement and the post refinement run about
  // 1,000 tasks on -p threads, whose stacks (8 MB each) would need more than 2 GB of address
  // space; the run starts no more threads than the machine has processors, and goes on with
  // fewer when even those cannot start.
  std::vector<std::string> args = {"-d", kSmall, "-l", "label", "-p", "1000", "-r", "1", "-k", "2"};
  if (GetParam().f1) args.insert(args.end(), {"-iter", "1"});
  Outcome run;
  if (!RunLimited("-v 2000000", args, &run)) GTEST_SKIP() << "cannot limit the address space";
  ExpectCompleteResult(run, "address space for a few hundred threads");
  if (::geteuid() == 0) return;  // the process count limit does not bind root
  ASSERT_TRUE(RunLimited("-u 64", args, &run));
  ExpectCompleteResult(run, "64 processes");
}

}  // namespace
