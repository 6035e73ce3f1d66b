// The gradient record of one draft rule S: modular bounds of F and of G, each tight at S,
// which the heuristic's improvement steps compute and solve against. The objective keeps
// them per set in its GradientCache, so they are plain numbers over its items, read-only
// once built and shared between threads.
#pragma once

#include <vector>

namespace objective {

// The modular bounds of one submodular function h at one set S.
struct SubmodularGrads {
  // Four subgradients, one per item ordering, each of length n: in the ordering
  // (σ1, …, σn), Subs[m][σj] = h({σ1 … σj}) − h({σ1 … σj−1}).
  std::vector<std::vector<double>> subs;
  // Sup1[i] = h(S) − h(S without i) for i in S, h({i}) − h(∅) otherwise.
  std::vector<double> sup1;
  // Sup2[i] = h(V) − h(V without i) for i in S, h(S with i) − h(S) otherwise.
  std::vector<double> sup2;
};

// The bounds of F and of G at the same set.
struct DiffSubmodularGrads {
  SubmodularGrads f;
  SubmodularGrads g;
};

}  // namespace objective
