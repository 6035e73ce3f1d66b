#include "heuristic/lower_bound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/bitmap_ops.h"
#include "base/bitset.h"
#include "base/log.h"
#include "base/text.h"

namespace ruleset {

namespace {

using lattice::Parts;

// Anchor passes of one improvement step, greedy items per pass, and the sweeps of the two
// local searches.
constexpr int kAnchorPasses = 16;
constexpr int kGreedySteps = 6;
constexpr int kBoundSearchIter = 12;
constexpr int kFinalSearchIter = 64;
// A replacement must raise the bound above this multiple of the current one.
constexpr double kReplaceThreshold = 1.2;

constexpr char kImproved[] = "====>====> MM improve...";
constexpr char kNotImproved[] = "====>====> MM No improve...";

// The positive and the negative weight of a coverage.
struct CoverWeights {
  double pos = 0;
  double neg = 0;
  double All() const { return pos + neg; }
};

CoverWeights WeighCover(const DiffSubmodularObj<lattice::F1>& obj, const Parts<lattice::F1>& c) {
  return {bitutil::WeightedSize(*c.pos, obj.Weights()),
          bitutil::WeightedSize(*c.neg, obj.Weights())};
}

// The weights of a ∩ b, counted without forming it when records weigh 1.
CoverWeights WeighCoverAnd(const DiffSubmodularObj<lattice::F1>& obj, const Parts<lattice::F1>& a,
                           const Parts<lattice::F1>& b) {
  return {bitutil::WeightedSizeAnd(*a.pos, *b.pos, obj.Weights()),
          bitutil::WeightedSizeAnd(*a.neg, *b.neg, obj.Weights())};
}

// The modular gains of a change of coverage (Gains4MM): the positive weight and the
// covered weight lost from `before` to `after`.
GainPair Lost(const CoverWeights& before, const CoverWeights& after) {
  return {before.pos - after.pos, before.All() - after.All()};
}

// ln v above 1, its tangent at 1 below.
double LogOrTangent(double v) { return v > 1 ? std::log(v) : v - 1; }

IndexSetForDSO<lattice::F1> CopyOf(const IndexSetForDSO<lattice::F1>& set) {
  return NewIndexSetForDSO(*set.obj, set.indices);
}

IndexSetForDSO<lattice::F1> WithReplaced(const IndexSetForDSO<lattice::F1>& set, int position,
                                         int item) {
  std::vector<int> indices = set.indices;
  indices[position] = item;
  return NewIndexSetForDSO(*set.obj, std::move(indices));
}

IndexSetForDSO<lattice::F1> WithAdded(const IndexSetForDSO<lattice::F1>& set, int item) {
  IndexSetForDSO<lattice::F1> t = set;
  t.Add(item);
  return t;
}

// Up to six greedy steps from the empty set, each adding the first item with the highest
// bound at anchor x. Stops early when no item is left to offer. Returns the bound of the
// last item taken (−∞ when none was).
double GreedyByBound(const DiffSubmodularObj<lattice::F1>& obj,
                     const IndexSetForDSO<lattice::F1>& x, IndexSetForDSO<lattice::F1>& t) {
  base::DenseBitSet remains(obj.GroundSetSize());
  remains.Complement();
  double last = -std::numeric_limits<double>::infinity();
  for (int step = 0; step < kGreedySteps; ++step) {
    // The first item of the largest bound: a later item wins only with a strictly larger
    // bound, so a NaN is taken only when it comes first and nothing displaces it; an item
    // whose bound is −∞ is never taken.
    int best = -1;
    double bound = -std::numeric_limits<double>::infinity();
    for (size_t b = remains.NextSet(0); b < remains.Size(); b = remains.NextSet(b + 1)) {
      const int item = static_cast<int>(b);
      const double v = LowerBoundAt(obj, x, WithAdded(t, item));
      if ((best < 0 && !(v <= bound)) || v > bound) {
        best = item;
        bound = v;
      }
    }
    if (best < 0) break;
    t.Add(best);
    remains.Clear(best);
    last = bound;
  }
  return last;
}

}  // namespace

void GainsOn4MM(const DiffSubmodularObj<lattice::F1>& obj, const IndexSetForDSO<lattice::F1>& x,
                const IndexSetForDSO<lattice::F1>& y, GainCallback fn) {
  const base::DenseBitSet inX = x.NewMask();
  const CoverWeights atX = WeighCover(obj, x.exclude);
  for (int i : y.indices) {
    if (inX.Test(i)) continue;
    const GainPair p = Lost(atX, WeighCoverAnd(obj, obj.complements[i], x.exclude));
    fn(i, p.f, p.g);
  }
}

void GainsToward4MM(const DiffSubmodularObj<lattice::F1>& obj, const IndexSetForDSO<lattice::F1>& x,
                    const IndexSetForDSO<lattice::F1>& y, GainCallback fn) {
  const base::DenseBitSet inY = y.NewMask();
  std::vector<int> rest;
  for (int j : x.indices) {
    if (!inY.Test(j)) rest.push_back(j);
  }
  const IndexSetForDSO<lattice::F1> z = NewIndexSetForDSO(obj, std::move(rest));
  const CoverWeights atX = WeighCover(obj, x.exclude);
  const Parts<lattice::F1>& all = obj.dataset->parts;
  // C(Z without j) = all ∩ (the features of the other members), weighed without forming it.
  z.IterateRests(GainMembers<lattice::F1>(),
                 [&](int, int j, const Parts<lattice::F1>& othersFeatures) {
                   const GainPair p = Lost(WeighCoverAnd(obj, all, othersFeatures), atX);
                   fn(j, p.f, p.g);
                   return false;
                 });
}

DiffSubmodularScalar GradsAt4MM(const DiffSubmodularObj<lattice::F1>& obj,
                                const IndexSetForDSO<lattice::F1>& x,
                                const IndexSetForDSO<lattice::F1>& y, bool) {
  const CoverWeights atX = WeighCover(obj, x.exclude);
  const CoverWeights atY = WeighCover(obj, y.exclude);
  double a1 = -atX.pos, a2 = -atX.pos;
  double b1 = -atX.All(), b2 = -atX.All();
  GainsToward4MM(obj, x, y, [&](int j, double f, double g) {
    a1 += f;
    a2 += obj.f_gains_to_whole[j];
    b1 += g;
    b2 += obj.g_gains_to_whole[j];
  });
  GainsOn4MM(obj, x, y, [&](int i, double f, double g) {
    a1 += obj.f_gains_on_empty[i];
    a2 += f;
    b1 += obj.g_gains_on_empty[i];
    b2 += g;
  });
  const double dataPos = obj.params.data_pos;
  DiffSubmodularScalar s;
  s.f = {a1, a2, (1 / atX.pos) * atY.pos};
  s.g = {b1, b2, (1 / (atX.All() + dataPos)) * (atY.All() + dataPos)};
  return s;
}

double LowerBoundAt(const DiffSubmodularObj<lattice::F1>& obj, const IndexSetForDSO<lattice::F1>& x,
                    const IndexSetForDSO<lattice::F1>& y) {
  const DiffSubmodularScalar s = GradsAt4MM(obj, x, y, false);
  const double dataPos = obj.params.data_pos;
  const double betaPos = obj.params.beta_pos;
  const double l1 = LogOrTangent(dataPos - s.f.sup1scalar);
  const double l2 = LogOrTangent(dataPos - s.f.sup2scalar);
  return std::max(betaPos * l1 - s.g.suplogscalar, betaPos * l2 - s.g.suplogscalar);
}

void LocalSearchLowerBound(const DiffSubmodularObj<lattice::F1>& obj,
                           const IndexSetForDSO<lattice::F1>& start,
                           IndexSetForDSO<lattice::F1>& set, int maxiter) {
  const int n = obj.GroundSetSize();
  for (int iter = 0; iter < maxiter; ++iter) {
    set.SortItemsetByGain(false);
    base::DenseBitSet mask = set.NewMask();
    // The set does not change during a pass (a change ends it), so neither does its bound.
    const double threshold = kReplaceThreshold * LowerBoundAt(obj, start, set);
    const bool changed = set.IterateItems([&](int p, int idx) {
      mask.Clear(idx);
      double max = threshold;
      int best = -1;
      for (int j = 0; j < n; ++j) {
        if (mask.Test(j)) continue;
        const double b = LowerBoundAt(obj, start, WithReplaced(set, p, j));
        if (b > max) {
          best = j;
          max = b;
        }
      }
      mask.Set(idx);
      if (max <= 0) {
        set.Replace(p, -1);
        return true;
      }
      if (best == idx) return false;
      // best is −1 when nothing beat a positive threshold: the entry goes.
      set.Replace(p, best);
      return true;
    });
    if (!changed) break;
    set.Clean();
  }
}

Improvement<lattice::F1> ImproveByMMTop1(const DiffSubmodularObj<lattice::F1>& obj,
                                         const IndexSetForDSO<lattice::F1>& set) {
  const double max = obj.GainAt(set);
  IndexSetForDSO<lattice::F1> x = CopyOf(set);
  for (int k = 0; k < kAnchorPasses; ++k) {
    IndexSetForDSO<lattice::F1> t = NewIndexSetForDSO(obj, {});
    const double greedyBound = GreedyByBound(obj, x, t);
    IndexSetForDSO<lattice::F1> beforeSearch = CopyOf(t);
    LocalSearchLowerBound(obj, x, t, kBoundSearchIter);
    IndexSetForDSO<lattice::F1> candidate =
        greedyBound < LowerBoundAt(obj, x, t) ? CopyOf(t) : std::move(beforeSearch);
    if (k > 0 && candidate.Equal(x)) break;
    x = std::move(candidate);
  }
  LocalSearch(obj, x, kFinalSearchIter);
  const double gain = obj.GainAt(x);
  if (gain > max) {
    base::Logf("---|||> [Improve] itemset={} obj={} src={}\n", base::BracketedIds(x.Itemset()),
               base::FourDecimal(gain), kImproved);
    return {std::move(x), kImproved, gain};
  }
  base::Log("---|||> [MM Algo No Improve] \n");
  return {set, kNotImproved, max};
}

IndexSetForDSO<lattice::F1> ImproveUntil4MM(const DiffSubmodularObj<lattice::F1>& obj,
                                            IndexSetForDSO<lattice::F1> set, int maxiter, bool) {
  for (int iter = 0; iter < maxiter; ++iter) {
    IndexSetForDSO<lattice::F1> best = ImproveByMMTop1(obj, set).set;
    if (best.Equal(set)) break;
    set = std::move(best);
  }
  return set;
}

}  // namespace ruleset
