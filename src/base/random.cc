#include "base/random.h"

#include <mutex>
#include <numeric>
#include <random>

namespace base {

namespace {

// Runs are repeatable unless the owner reseeds the generator.
constexpr uint64_t kFixedSeed = 1;

class Generator {
 public:
  Generator() : engine_(kFixedSeed) {}

  void Seed(uint64_t seed) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.seed(seed);
  }

  // Calls f(engine) with the lock held, so one draw of several numbers is not interleaved.
  template <typename F>
  auto With(F&& f) {
    std::lock_guard<std::mutex> lock(mu_);
    return f(engine_);
  }

 private:
  std::mutex mu_;  // guards engine_
  std::mt19937_64 engine_;
};

Generator& TheGenerator() {
  static Generator generator;
  return generator;
}

// A uniform integer in [0, n) for n > 0, drawn with the lock held.
size_t UniformBelow(std::mt19937_64& engine, size_t n) {
  return std::uniform_int_distribution<size_t>(0, n - 1)(engine);
}

}  // namespace

std::vector<int> RandomPermutation(int n) {
  std::vector<int> perm(n > 0 ? n : 0);
  std::iota(perm.begin(), perm.end(), 0);
  TheGenerator().With([&](std::mt19937_64& engine) {
    for (size_t i = perm.size(); i > 1; --i) std::swap(perm[i - 1], perm[UniformBelow(engine, i)]);
  });
  return perm;
}

int RandomInt(int n) {
  return static_cast<int>(
      TheGenerator().With([&](std::mt19937_64& engine) { return UniformBelow(engine, n); }));
}

double RandomReal() {
  // The top 53 bits scaled by 2^-53: every value is a multiple of 2^-53 below 1, never 1.
  uint64_t bits = TheGenerator().With([](std::mt19937_64& engine) { return engine() >> 11; });
  return static_cast<double>(bits) * 0x1.0p-53;
}

void SeedRandom(uint64_t seed) { TheGenerator().Seed(seed); }

}  // namespace base
