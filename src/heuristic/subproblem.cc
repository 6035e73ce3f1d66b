/*
 * Turns per-item bounds into new draft rules and implements the sifting of a max-heap. Apart from
 * ModMod, which needs only the two lists, the solvers grow sets from empty and weigh F gains
 * against the fixed costs in gsup. An item added to a set must also be included in that set's
 * MarginalGains, or later gains would be measured against an outdated set. F is submodular, so an
 * item's gain can only shrink as its set grows, and the solvers lean on this when they discard
 * items for good.
 */
#include "heuristic/subproblem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/bitset.h"
#include "base/random.h"

namespace heuristic {

namespace {

using lattice::Parts;

// The budget of the greedy procedures, and the distortion base 1 − 1/16 that goes with it.
constexpr int kBudget = 16;
constexpr double kDistortion = 0.9375;
// Steps of SubproblemTwoSetGreedy (two buckets of up to kBudget items each).
constexpr int kBucketSteps = 32;

template <lattice::Edition E>
objective::DraftRule<E> EmptySet(const objective::DiffSubmodularObjective<E>& obj) {
  std::vector<int> indices;
  indices.reserve(kBudget);
  return objective::MakeDraftRule(obj, std::move(indices));
}

base::DenseBitSet AllItems(int n) {
  base::DenseBitSet remains(n);
  remains.Complement();
  return remains;
}

// Calls f(u) for every set position of bits, ascending; f may clear u.
template <typename F>
void ForEachSet(const base::DenseBitSet& bits, F&& f) {
  // The search for the next position starts past u and runs after f returns, so clearing u neither
  // skips nor repeats an item. The walk ends when NextSet returns Size() or more.
  for (size_t u = bits.NextSet(0); u < bits.Size(); u = bits.NextSet(u + 1)) {
    f(static_cast<int>(u));
  }
}

// ΔF(u | S) − c(u).
template <lattice::Edition E>
double NetGain(const objective::MarginalGains<E>& marginal, std::span<const double> gsup, int u) {
  return marginal.FOf(u) - gsup[u];
}

}  // namespace

// The bound is a plain sum, so each item can be judged alone and keeping the positive terms gives
// the maximum. With fsub = (5, 2, 3) and gsup = (4, 2, 6) the differences are 1, 0 and −3, and
// only item 0 is kept. kBudget merely sizes the reservation here; it does not limit the result.
template <lattice::Edition E>
objective::DraftRule<E> ModMod(const objective::DiffSubmodularObjective<E>& obj,
                               std::span<const double> fsub, std::span<const double> gsup,
                               base::Random*) {
  std::vector<int> items;
  items.reserve(kBudget);
  for (int i = 0; i < obj.GroundSetSize(); ++i) {
    if (fsub[i] - gsup[i] > 0) items.push_back(i);
  }
  return objective::MakeDraftRule(obj, std::move(items));
}

template <lattice::Edition E>
objective::DraftRule<E> SubproblemUnboundedDistortedGreedy(
    const objective::DiffSubmodularObjective<E>& obj, std::span<const double>,
    std::span<const double> gsup, base::Random* random) {
  const int n = obj.GroundSetSize();
  objective::DraftRule<E> s = EmptySet(obj);
  objective::MarginalGains<E> marginal(obj, s.exclude());
  const std::vector<int> order = random->Permutation(n);
  for (int i = 0; i < n; ++i) {
    const int u = order[i];
    // The discount fades along the order, so early items need a gain well above their cost. For n
    // = 4 the factors are about 0.42, 0.56, 0.75 and 1. For n = 1 the base is 0, but pow(0, 0) is
    // 1, so the single item is judged on its full gain.
    const double factor = std::pow(1.0 - 1.0 / n, n - i - 1);
    if (factor * marginal.FOf(u) - gsup[u] > 0) {
      s.Add(u);
      marginal.Include(u);
    }
    // From here on an item would bring its cost without any F gain.
    if (obj.HasExcludedAll(s)) break;
  }
  return s;
}

template <lattice::Edition E>
objective::DraftRule<E> SubproblemDoubleGreedy(const objective::DiffSubmodularObjective<E>& obj,
                                               std::span<const double>,
                                               std::span<const double> gsup, base::Random* random) {
  const int n = obj.GroundSetSize();
  objective::DraftRule<E> x = EmptySet(obj);
  objective::MarginalGains<E> marginal(obj, x.exclude());
  const std::vector<int> order = random->Permutation(n);
  // after[i]: the exclusion of the items at positions i .. n−1 (after[n] is empty).
  std::vector<Parts<E>> after(n + 1);
  after[n] = Parts<E>::MakeEmptyParts();
  // Building the suffixes backwards costs one OR per item instead of a rebuild of Y at each step.
  // Entry 0 is not filled because the loop below reads only after[i + 1].
  for (int i = n - 1; i >= 1; --i) after[i] = after[i + 1].OrWith(obj.ComplementOf(order[i]));
  for (int i = 0; i < n; ++i) {
    const int u = order[i];
    // The exclusion of Y without u, Y being X with every item not yet decided.
    Parts<E>& rest = after[i + 1];
    // Overwriting the suffix in place is fine: the suffixes are complete by now, and each entry is
    // used by a single step.
    rest.Or(x.exclude());
    const double c = gsup[u];
    const double add = std::max(0.0, marginal.FOf(u) - c);
    // Dropping u from Y saves its cost c and loses its F gain on the rest of Y, so the net gain of
    // dropping is c minus that gain, floored at 0.
    const double del = std::max(0.0, c - objective::MarginalGains<E>(obj, rest).FOf(u));
    // With add = 3 and del = 1 the item is taken with probability 0.75. Testing for two zeros
    // first avoids 0 / 0 and also draws no random number in that case.
    const bool take = (add == 0 && del == 0) || random->Real() < add / (add + del);
    if (take) {
      x.Add(u);
      marginal.Include(u);
    }
    if (obj.HasExcludedAll(x)) break;
  }
  return x;
}

template <lattice::Edition E>
objective::DraftRule<E> SubproblemDistortedGreedy(const objective::DiffSubmodularObjective<E>& obj,
                                                  std::span<const double>,
                                                  std::span<const double> gsup, base::Random*) {
  objective::DraftRule<E> s = EmptySet(obj);
  objective::MarginalGains<E> marginal(obj, s.exclude());
  base::DenseBitSet remains = AllItems(obj.GroundSetSize());
  // The F gains of the remaining items on s: a step that adds nothing leaves them as they are.
  std::vector<double> gains(obj.GroundSetSize());
  bool stale = true;
  for (int step = 0; step < kBudget; ++step) {
    if (stale) ForEachSet(remains, [&](int u) { gains[u] = marginal.FOf(u); });
    stale = false;
    // The factor rises from about 0.38 at step 0 to 1 at the last step, so an item that fails now
    // may pass later. With gain 10 and cost 5 the value first turns positive at step 5, where the
    // factor is about 0.52. This is why a step without a positive value is spent rather than
    // ending the loop.
    const double factor = std::pow(kDistortion, kBudget - 1 - step);
    objective::FirstBest best;
    ForEachSet(remains, [&](int u) { best.Offer(u, factor * gains[u] - gsup[u]); });
    if (best.item < 0) break;
    if (best.value > 0) {
      s.Add(best.item);
      marginal.Include(best.item);
      remains.Clear(best.item);
      stale = true;
    }
  }
  return s;
}

template <lattice::Edition E>
objective::DraftRule<E> SubproblemRandomGreedy(const objective::DiffSubmodularObjective<E>& obj,
                                               std::span<const double>,
                                               std::span<const double> gsup, base::Random* random) {
  const int n = obj.GroundSetSize();
  objective::DraftRule<E> s = EmptySet(obj);
  objective::MarginalGains<E> marginal(obj, s.exclude());
  base::DenseBitSet remains = AllItems(n);
  for (int step = 0; step < kBudget; ++step) {
    // Slots of items already taken keep their default entry, and the count below relies on the
    // score of that entry not being positive.
    base::ScoredIndices scores(n);
    ForEachSet(remains, [&](int u) { scores[u] = {u, NetGain(marginal, gsup, u)}; });
    base::SortDesc(scores);
    // After the descending sort the positive scores form a prefix, and k is its length, capped at
    // kBudget. Scores 4, 2, 0.5 and −1 give k = 3, so the draw is among the first three entries.
    // Leaving at k = 0 keeps the draw from facing an empty range.
    int k = 0;
    while (k < n && k < kBudget && scores[k].score > 0) ++k;
    if (k == 0) break;
    const int item = scores[random->Int(k)].idx;
    s.Add(item);
    marginal.Include(item);
    remains.Clear(item);
  }
  return s;
}

template <lattice::Edition E>
objective::DraftRule<E> SubproblemTwoSetGreedy(const objective::DiffSubmodularObjective<E>& obj,
                                               std::span<const double>,
                                               std::span<const double> gsup, base::Random*) {
  const int n = obj.GroundSetSize();
  std::array<objective::DraftRule<E>, 2> sets = {EmptySet(obj), EmptySet(obj)};
  std::array<objective::MarginalGains<E>, 2> marginals = {
      objective::MarginalGains<E>(obj, sets[0].exclude()),
      objective::MarginalGains<E>(obj, sets[1].exclude())};
  std::array<base::DenseBitSet, 2> remains = {AllItems(n), AllItems(n)};
  // The net gains of each bucket's remaining items; only the bucket that grew changes.
  std::array<std::vector<double>, 2> gains = {std::vector<double>(n), std::vector<double>(n)};
  std::array<bool, 2> stale = {true, true};
  for (int step = 0; step < kBucketSteps; ++step) {
    int best_bucket = -1, best_item = -1;
    // Starting at 0 with a strict comparison admits positive gains only and resolves ties to the
    // lower bucket, then the lower item. Both buckets start empty and tie on every item, so the
    // first item goes to bucket 0. Suppose a and b each gain 5 alone, b gains 2 after a, and each
    // costs 1: once a is in bucket 0, b is worth 1 there but 4 in bucket 1, and goes to bucket 1.
    double best_value = 0;
    for (int b = 0; b < 2; ++b) {
      if (stale[b])
        ForEachSet(remains[b], [&](int u) { gains[b][u] = NetGain(marginals[b], gsup, u); });
      stale[b] = false;
      ForEachSet(remains[b], [&](int u) {
        const double v = gains[b][u];
        // A gain that is not positive now never becomes positive: gains only shrink.
        if (v <= 0) {
          remains[b].Clear(u);
        } else if (v > best_value) {
          best_bucket = b;
          best_item = u;
          best_value = v;
        }
      });
    }
    if (best_bucket < 0) break;
    sets[best_bucket].Add(best_item);
    marginals[best_bucket].Include(best_item);
    stale[best_bucket] = true;
    // Clearing the item in both masks keeps the two sets disjoint.
    remains[0].Clear(best_item);
    remains[1].Clear(best_item);
  }
  // The final choice uses the objective itself, not the gsup costs that steered the growth.
  return obj.GainAt(sets[1]) > obj.GainAt(sets[0]) ? sets[1] : sets[0];
}

// ---- GainMaxHeap: a binary heap on Less and Swap, the largest score at index 0.

void GainMaxHeap::Up(size_t j) {
  // Besides ending at the root, the j > 0 test keeps the unsigned j − 1 from wrapping. An entry at
  // 5 is compared with 2, then 0.
  while (j > 0) {
    const size_t parent = (j - 1) / 2;
    if (!Less(j, parent)) break;
    Swap(parent, j);
    j = parent;
  }
}

void GainMaxHeap::Down(size_t i, size_t n) {
  for (;;) {
    size_t child = 2 * i + 1;
    if (child >= n) break;
    // The larger child has to move up; the smaller one would end up above its larger sibling.
    if (child + 1 < n && Less(child + 1, child)) ++child;
    if (!Less(child, i)) break;
    Swap(i, child);
    i = child;
  }
}

void GainMaxHeap::Push(base::ScoredIdx x) {
  items_.push_back(x);
  Up(items_.size() - 1);
}

// The top is parked in the last slot and Down is limited to the entries before it, so it cannot be
// sifted back in before it is removed.
base::ScoredIdx GainMaxHeap::Pop() {
  const size_t last = items_.size() - 1;
  Swap(0, last);
  Down(0, last);
  const base::ScoredIdx top = items_.back();
  items_.pop_back();
  return top;
}

// Sifting down is enough for either direction of change: a raised score already belongs at the
// root, and a lowered one sinks.
void GainMaxHeap::SetTopScore(double score) {
  items_.front().score = score;
  Down(0, items_.size());
}

#define INSTANTIATE(E)                                                                         \
  template objective::DraftRule<E> ModMod(const objective::DiffSubmodularObjective<E>& obj,    \
                                          std::span<const double> fsub,                        \
                                          std::span<const double> gsup, base::Random* random); \
  template objective::DraftRule<E> SubproblemUnboundedDistortedGreedy(                         \
      const objective::DiffSubmodularObjective<E>& obj, std::span<const double> fsub,          \
      std::span<const double> gsup, base::Random* random);                                     \
  template objective::DraftRule<E> SubproblemDoubleGreedy(                                     \
      const objective::DiffSubmodularObjective<E>& obj, std::span<const double> fsub,          \
      std::span<const double> gsup, base::Random* random);                                     \
  template objective::DraftRule<E> SubproblemDistortedGreedy(                                  \
      const objective::DiffSubmodularObjective<E>& obj, std::span<const double> fsub,          \
      std::span<const double> gsup, base::Random* random);                                     \
  template objective::DraftRule<E> SubproblemRandomGreedy(                                     \
      const objective::DiffSubmodularObjective<E>& obj, std::span<const double> fsub,          \
      std::span<const double> gsup, base::Random* random);                                     \
  template objective::DraftRule<E> SubproblemTwoSetGreedy(                                     \
      const objective::DiffSubmodularObjective<E>& obj, std::span<const double> fsub,          \
      std::span<const double> gsup, base::Random* random);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace heuristic
