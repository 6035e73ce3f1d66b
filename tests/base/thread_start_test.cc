#include "base/thread_start.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <new>

#include "cmd/sanitized.h"

namespace base {
namespace {

TEST(StartThreadTest, RunsTheBody) {
  std::atomic<bool> ran{false};
  StartThread([&] { ran = true; }).join();
  EXPECT_TRUE(ran);
}

// The address space the process maps now.
rlim_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Without room for the headroom the thread does not start (std::bad_alloc, which callers
// turn into going on without it or into MemoryError), where glibc could otherwise abort
// the process while the new thread takes its thread-local data.
TEST(StartThreadTest, NoRoomIsBadAlloc) {
  if (cmdtest::kSanitized) GTEST_SKIP() << "sanitizers reserve the address space themselves";
  rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
  rlimit tight = before;
  tight.rlim_cur = AddressSpaceInUse() + kThreadHeadroomBytes / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
  bool refused = false;
  try {
    StartThread([] {}).join();
  } catch (const std::bad_alloc&) {
    refused = true;
  }
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace base
