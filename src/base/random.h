// The process-wide pseudo-random generator. All draws are serialised, so any thread may
// draw; draws of concurrent threads interleave in no fixed order.
//
// The generator starts from the same fixed seed in every run, so a run with one thread is
// repeatable; a program that wants different draws in every run reseeds it (vemmet does).
#pragma once

#include <cstdint>
#include <vector>

namespace base {

// A uniform random permutation of 0 .. n-1.
std::vector<int> RandomPermutation(int n);
// A uniform integer in [0, n); n must be positive.
int RandomInt(int n);
// A uniform real in [0, 1).
double RandomReal();
// Restarts the generator from the given seed.
void SeedRandom(uint64_t seed);

}  // namespace base
