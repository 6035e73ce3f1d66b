#include <gtest/gtest.h>

#include "base/parallel.h"

// The tests' tables are small, and a dense loop over a small table stays on the calling
// thread; with a word per thread every such loop asks for the threads it is given, so the
// tests run the code that shares a large table's work between threads.
int main(int argc, char** argv) {
  base::SetWordsPerThread(1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
