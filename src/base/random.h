// A pseudo-random generator, owned by whoever starts a learning (a run, a Python fit, each
// learning of a cross-validation) and passed to the code that draws, so that a learning's
// draws depend on its own seed only, whatever else runs in the process.
//
// Not thread-safe: one thread draws from an instance at a time. A parallel loop whose tasks
// draw gives each task a generator of its own, split off before the loop in task order, so
// the draws do not depend on how many threads run the tasks nor on the order they finish in.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace base {

// The seed of a learning that is given none: runs are repeatable unless the owner picks
// another seed (vemmet picks a new one for every run).
inline constexpr uint64_t kFixedSeed = 1;

class Random {
 public:
  explicit Random(uint64_t seed = kFixedSeed) : engine_(seed) {}

  // A uniform random permutation of 0 .. n-1.
  std::vector<int> Permutation(int n);
  // A uniform integer in [0, n); n must be positive.
  int Int(int n);
  // A uniform real in [0, 1).
  double Real();
  // n generators, each seeded by one draw of this one, in order: one per task of a loop.
  std::vector<Random> Split(int n);

 private:
  std::mt19937_64 engine_;
};

// The seed of the task-th of several learnings started from one seed (the learnings of a
// cross-validation): each gets draws of its own, and the same ones in every run.
uint64_t TaskSeed(uint64_t seed, uint64_t task);

}  // namespace base
