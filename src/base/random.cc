#include "base/random.h"

#include <numeric>
#include <utility>

namespace base {

namespace {

// A uniform integer in [0, n) for n > 0.
size_t UniformBelow(std::mt19937_64& engine, size_t n) {
  return std::uniform_int_distribution<size_t>(0, n - 1)(engine);
}

}  // namespace

std::vector<int> Random::Permutation(int n) {
  std::vector<int> perm(n > 0 ? n : 0);
  std::iota(perm.begin(), perm.end(), 0);
  for (size_t i = perm.size(); i > 1; --i) std::swap(perm[i - 1], perm[UniformBelow(engine_, i)]);
  return perm;
}

int Random::Int(int n) { return static_cast<int>(UniformBelow(engine_, n)); }

double Random::Real() {
  // The top 53 bits scaled by 2^-53: every value is a multiple of 2^-53 below 1, never 1.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

std::vector<Random> Random::Split(int n) {
  std::vector<Random> split;
  split.reserve(n > 0 ? n : 0);
  for (int i = 0; i < n; ++i) split.emplace_back(engine_());
  return split;
}

uint64_t TaskSeed(uint64_t seed, uint64_t task) {
  // SplitMix64's finaliser over seed and task: nearby tasks of nearby seeds get unrelated
  // seeds, which mt19937_64's own seeding would not spread as well.
  uint64_t z = seed + (task + 1) * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace base
