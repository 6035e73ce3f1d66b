// The programs count the CPUs they may run on, not the machine's: under an affinity mask of
// one CPU (taskset -c 0, a container's cpuset) the default -p is one thread, and the log
// says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <string>

#include "cmd/run_program.h"
#include "cmd/scratch_test.h"

namespace {

using ::testing::HasSubstr;

class CpusTest : public cmdtest::ScratchTest<::testing::TestWithParam<cmdtest::Program>> {};

INSTANTIATE_TEST_SUITE_P(Programs, CpusTest, ::testing::Values(cmdtest::kTarvel, cmdtest::kVemmet),
                         cmdtest::ProgramName);

// The calling thread's affinity mask, which a spawned program inherits, narrowed to one of
// its CPUs while the instance lives.
class OneCpu {
 public:
  OneCpu() {
    sched_getaffinity(0, sizeof(before_), &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof(one), &one);
  }
  ~OneCpu() { sched_setaffinity(0, sizeof(before_), &before_); }

 private:
  cpu_set_t before_;
};

TEST_P(CpusTest, OneAllowedCpuIsOneThread) {
  const std::string csv = Write("t.csv", "a,b,label\n1,0,1\n0,1,0\n1,1,1\n0,0,0\n");
  cmdtest::Outcome run;
  {
    OneCpu one;
    // vemmet's default -p is 8 whatever the CPUs: it is given -p 0, every CPU there is.
    run = cmdtest::RunProgram(GetParam().binary, {"-d", csv, "-l", "label", "-p", "0"},
                              std::chrono::minutes(1));
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr(" Available #CPU = 1; parallelism = 1.\n"));
}

}  // namespace
