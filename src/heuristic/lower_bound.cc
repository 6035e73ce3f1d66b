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
  return {base::WeightedSize(*c.pos, obj.Weights()),
          base::WeightedSize(*c.neg, obj.Weights())};
}

// The weights of a ∩ b, counted without forming it when records weigh 1.
CoverWeights WeighCoverAnd(const DiffSubmodularObj<lattice::F1>& obj, const Parts<lattice::F1>& a,
                           const Parts<lattice::F1>& b) {
  return {base::WeightedSizeAnd(*a.pos, *b.pos, obj.Weights()),
          base::WeightedSizeAnd(*a.neg, *b.neg, obj.Weights())};
}

// The modular gains of a change of coverage (Gains4MM): the positive weight and the
// covered weight lost from `before` to `after`.
GainPair Lost(const CoverWeights& before, const CoverWeights& after) {
  return {before.pos - after.pos, before.All() - after.All()};
}

// ln v above 1, its tangent at 1 below.
double LogOrTangent(double v) { return v > 1 ? std::log(v) : v - 1; }

// The bound from the F scalars a1, a2 (Sup1scalar, Sup2scalar) and G.Suplogscalar.
double BoundOf(const DiffSubmodularObj<lattice::F1>& obj, double a1, double a2, double gLog) {
  const double dataPos = obj.params.data_pos;
  const double betaPos = obj.params.beta_pos;
  const double l1 = LogOrTangent(dataPos - a1);
  const double l2 = LogOrTangent(dataPos - a2);
  return std::max(betaPos * l1 - gLog, betaPos * l2 - gLog);
}

// G.Suplogscalar: (cov(Y) + DataPos) / (cov(X) + DataPos).
double CoveredRatio(const DiffSubmodularObj<lattice::F1>& obj, const CoverWeights& atX,
                    const CoverWeights& atY) {
  const double dataPos = obj.params.data_pos;
  return (1 / (atX.All() + dataPos)) * (atY.All() + dataPos);
}

CoverWeights FromSums(const lattice::SumWeights64<lattice::F1>& w) { return {w.pos, w.neg}; }

lattice::SumWeights64<lattice::F1> ToSums(const CoverWeights& c) {
  lattice::SumWeights64<lattice::F1> w;
  w.pos = c.pos;
  w.neg = c.neg;
  return w;
}

// fn(j, f, g) for every member j of z in its order: the positive and covered weight of
// C(Z without j) beyond those of the anchor's coverage, weighing atX.
void TowardAnchor(const DiffSubmodularObj<lattice::F1>& obj, std::vector<int> z,
                  const CoverWeights& atX, GainCallback fn) {
  const IndexSetForDSO<lattice::F1> zSet = NewIndexSetForDSO(obj, std::move(z));
  const Parts<lattice::F1>& all = obj.dataset->parts();
  // C(Z without j) = all ∩ (the features of the other members), weighed without forming it,
  // one task per member.
  const std::vector<lattice::SumWeights64<lattice::F1>> covered =
      zSet.WeighRests(GainMembers<lattice::F1>(), [&](const Parts<lattice::F1>& othersFeatures) {
        return ToSums(WeighCoverAnd(obj, all, othersFeatures));
      });
  for (size_t p = 0; p < covered.size(); ++p) {
    const GainPair g = Lost(FromSums(covered[p]), atX);
    fn(zSet.indices[p], g.f, g.g);
  }
}

IndexSetForDSO<lattice::F1> CopyOf(const IndexSetForDSO<lattice::F1>& set) {
  return NewIndexSetForDSO(*set.obj, set.indices);
}

// Up to six greedy steps from the empty set, each adding the first item with the highest
// bound at the anchor. Stops early when no item is left to offer. Returns the bound of the
// last item taken (−∞ when none was).
double GreedyByBound(const DiffSubmodularObj<lattice::F1>& obj, AnchoredBound& bound,
                     IndexSetForDSO<lattice::F1>& t) {
  base::DenseBitSet remains(obj.GroundSetSize());
  remains.Complement();
  MarginalGains<lattice::F1> onT(obj, t.exclude);
  double last = -std::numeric_limits<double>::infinity();
  for (int step = 0; step < kGreedySteps; ++step) {
    std::vector<int> items = t.indices;
    items.push_back(-1);
    // The first item of the largest bound: a later item wins only with a strictly larger
    // bound, so a NaN is taken only when it comes first and nothing displaces it; an item
    // whose bound is −∞ is never taken.
    int best = -1;
    double max = -std::numeric_limits<double>::infinity();
    const std::vector<int> candidates = remains.Positions();
    const std::vector<lattice::SumWeights64<lattice::F1>> weights =
        onT.WeightsOfEach(candidates, obj.parallelism);
    for (size_t t = 0; t < candidates.size(); ++t) {
      const int item = candidates[t];
      items.back() = item;
      const double v = bound.At(items, weights[t]);
      if ((best < 0 && !(v <= max)) || v > max) {
        best = item;
        max = v;
      }
    }
    if (best < 0) break;
    t.Add(best);
    onT.Include(best);
    remains.Clear(best);
    last = max;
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
  TowardAnchor(obj, std::move(rest), WeighCover(obj, x.exclude), fn);
}

DiffSubmodularScalar GradsAt4MM(const DiffSubmodularObj<lattice::F1>& obj,
                                const IndexSetForDSO<lattice::F1>& x,
                                const IndexSetForDSO<lattice::F1>& y) {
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
  DiffSubmodularScalar s;
  s.f = {a1, a2, (1 / atX.pos) * atY.pos};
  s.g = {b1, b2, CoveredRatio(obj, atX, atY)};
  return s;
}

double LowerBoundAt(const DiffSubmodularObj<lattice::F1>& obj, const IndexSetForDSO<lattice::F1>& x,
                    const IndexSetForDSO<lattice::F1>& y) {
  const DiffSubmodularScalar s = GradsAt4MM(obj, x, y);
  return BoundOf(obj, s.f.sup1scalar, s.f.sup2scalar, s.g.suplogscalar);
}

AnchoredBound::AnchoredBound(const DiffSubmodularObj<lattice::F1>& obj,
                             const IndexSetForDSO<lattice::F1>& x)
    : obj_(obj), x_(x), in_x_(x.NewMask()) {
  const MarginalGains<lattice::F1> onX(obj, x.exclude);
  const CoverWeights atX = WeighCover(obj, x.exclude);
  at_x_ = ToSums(atX);
  on_x_.reserve(obj.GroundSetSize());
  for (int i = 0; i < obj.GroundSetSize(); ++i) {
    on_x_.push_back(Lost(atX, FromSums(onX.WeightsOf(i))));
  }
}

const std::vector<GainPair>& AnchoredBound::TowardGains(const std::vector<int>& z) {
  const auto found = toward_.try_emplace(z);
  const auto it = found.first;
  if (found.second) {
    TowardAnchor(obj_, z, FromSums(at_x_), [&](int, double f, double g) {
      it->second.push_back({f, g});
    });
  }
  return it->second;
}

double AnchoredBound::At(std::span<const int> items,
                         const lattice::SumWeights64<lattice::F1>& covered) {
  // The same sums, in the same order, as GradsAt4MM.
  z_.clear();
  for (int j : x_.indices) {
    if (std::find(items.begin(), items.end(), j) == items.end()) z_.push_back(j);
  }
  const std::vector<GainPair>& toward = TowardGains(z_);
  double a1 = -at_x_.pos, a2 = -at_x_.pos;
  for (size_t k = 0; k < z_.size(); ++k) {
    a1 += toward[k].f;
    a2 += obj_.f_gains_to_whole[z_[k]];
  }
  for (int i : items) {
    if (in_x_.Test(i)) continue;
    a1 += obj_.f_gains_on_empty[i];
    a2 += on_x_[i].f;
  }
  return BoundOf(obj_, a1, a2, CoveredRatio(obj_, FromSums(at_x_), FromSums(covered)));
}

double AnchoredBound::At(const IndexSetForDSO<lattice::F1>& y) {
  return At(y.indices, ToSums(WeighCover(obj_, y.exclude)));
}

namespace {

// LocalSearchLowerBound with the anchor's bound at hand.
void SearchByBound(const DiffSubmodularObj<lattice::F1>& obj, AnchoredBound& bound,
                   IndexSetForDSO<lattice::F1>& set, int maxiter) {
  for (int iter = 0; iter < maxiter; ++iter) {
    set.SortItemsetByGain(false);
    base::DenseBitSet mask = set.NewMask();
    // The set does not change during a pass (a change ends it), so neither does its bound.
    const double threshold = kReplaceThreshold * bound.At(set);
    // Replaces the entry idx at position p by the first item of the best bound, or drops
    // it; true when the set changed.
    const auto replaceBest = [&](int p, int idx, const Parts<lattice::F1>& rest) {
      // A replacement j covers C(set without idx) ∩ the coverage of j.
      const MarginalGains<lattice::F1> others(obj, set.OtherOf(rest, GainMembers<lattice::F1>()));
      std::vector<int> items = set.indices;
      mask.Clear(idx);
      const std::vector<int> candidates = mask.ClearPositions();
      mask.Set(idx);
      const std::vector<lattice::SumWeights64<lattice::F1>> weights =
          others.WeightsOfEach(candidates, obj.parallelism);
      double max = threshold;
      int best = -1;
      for (size_t t = 0; t < candidates.size(); ++t) {
        items[p] = candidates[t];
        const double b = bound.At(items, weights[t]);
        if (b > max) {
          best = candidates[t];
          max = b;
        }
      }
      if (max <= 0) {
        set.Replace(p, -1);
        return true;
      }
      if (best == idx) return false;
      // best is −1 when nothing beat a positive threshold: the entry goes.
      set.Replace(p, best);
      return true;
    };
    if (!set.IterateRests(GainMembers<lattice::F1>(), replaceBest)) break;
    set.Clean();
  }
}

}  // namespace

void LocalSearchLowerBound(const DiffSubmodularObj<lattice::F1>& obj,
                           const IndexSetForDSO<lattice::F1>& start,
                           IndexSetForDSO<lattice::F1>& set, int maxiter) {
  AnchoredBound bound(obj, start);
  SearchByBound(obj, bound, set, maxiter);
}

Improvement<lattice::F1> ImproveByMMTop1(const DiffSubmodularObj<lattice::F1>& obj,
                                         const IndexSetForDSO<lattice::F1>& set) {
  const double max = obj.GainAt(set);
  IndexSetForDSO<lattice::F1> x = CopyOf(set);
  for (int k = 0; k < kAnchorPasses && !(k > 0 && obj.TimeUp()); ++k) {
    AnchoredBound bound(obj, x);
    IndexSetForDSO<lattice::F1> t = NewIndexSetForDSO(obj, {});
    const double greedyBound = GreedyByBound(obj, bound, t);
    IndexSetForDSO<lattice::F1> beforeSearch = CopyOf(t);
    SearchByBound(obj, bound, t, kBoundSearchIter);
    IndexSetForDSO<lattice::F1> candidate =
        greedyBound < bound.At(t) ? CopyOf(t) : std::move(beforeSearch);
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
                                            IndexSetForDSO<lattice::F1> set, int maxiter) {
  for (int iter = 0; iter < maxiter && !obj.TimeUp(); ++iter) {
    IndexSetForDSO<lattice::F1> best = ImproveByMMTop1(obj, set).set;
    if (best.Equal(set)) break;
    set = std::move(best);
  }
  return set;
}

}  // namespace ruleset
