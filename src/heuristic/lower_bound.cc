#include "heuristic/lower_bound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "base/bitmap_ops.h"
#include "base/bitset.h"
#include "base/log.h"
#include "base/text.h"
#include "heuristic/add_and_swap.h"

namespace heuristic {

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

CoverWeights WeighCover(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                        const Parts<lattice::F1>& c) {
  return {base::WeightedSize(*c.pos, obj.Weights()), base::WeightedSize(*c.neg, obj.Weights())};
}

// The weights of a ∩ b, counted without forming it when records weigh 1.
CoverWeights WeighCoverAnd(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                           const Parts<lattice::F1>& a, const Parts<lattice::F1>& b) {
  return {base::WeightedSizeAnd(*a.pos, *b.pos, obj.Weights()),
          base::WeightedSizeAnd(*a.neg, *b.neg, obj.Weights())};
}

// The modular gains of a change of coverage (AnchorGains): the positive weight and the
// covered weight lost from `before` to `after`.
lattice::GainPair Lost(const CoverWeights& before, const CoverWeights& after) {
  return {before.pos - after.pos, before.All() - after.All()};
}

// ln v above 1, its tangent at 1 below.
double LogOrTangent(double v) { return v > 1 ? std::log(v) : v - 1; }

// The bound from the F scalars a1, a2 (sup1scalar, sup2scalar) and g.suplogscalar.
double BoundOf(const objective::DiffSubmodularObjective<lattice::F1>& obj, double a1, double a2,
               double g_log) {
  const double data_pos = obj.params().data_pos;
  const double beta_pos = obj.params().beta_pos;
  const double l1 = LogOrTangent(data_pos - a1);
  const double l2 = LogOrTangent(data_pos - a2);
  return std::max(beta_pos * l1 - g_log, beta_pos * l2 - g_log);
}

// g.suplogscalar: (cov(Y) + data_pos) / (cov(X) + data_pos).
double CoveredRatio(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                    const CoverWeights& at_x, const CoverWeights& at_y) {
  const double data_pos = obj.params().data_pos;
  return (1 / (at_x.All() + data_pos)) * (at_y.All() + data_pos);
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
void TowardAnchor(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                  std::span<const int> z, const CoverWeights& at_x, objective::GainCallback fn) {
  // C(Z without j), weighed without forming it.
  const std::vector<lattice::SumWeights64<lattice::F1>> covered =
      obj.WeighWithoutEach(z, objective::GainMembers<lattice::F1>());
  for (size_t p = 0; p < covered.size(); ++p) {
    const lattice::GainPair g = Lost(FromSums(covered[p]), at_x);
    fn(z[p], g.f, g.g);
  }
}

// Up to six greedy steps from the empty set, each adding the first item with the highest
// bound at the anchor. Stops early when no item is left to offer. Returns the bound of the
// last item taken (−∞ when none was).
double GreedyByBound(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                     AnchoredBound& bound, objective::DraftRule<lattice::F1>& t) {
  base::DenseBitSet remains(obj.GroundSetSize());
  remains.Complement();
  objective::MarginalGains<lattice::F1> on_t(obj, t.exclude());
  double last = -std::numeric_limits<double>::infinity();
  for (int step = 0; step < kGreedySteps; ++step) {
    std::vector<int> items = t.indices();
    items.push_back(-1);
    // The first item of the largest bound: a later item wins only with a strictly larger
    // bound, so a NaN is taken only when it comes first and nothing displaces it; an item
    // whose bound is −∞ is never taken.
    int best = -1;
    double max = -std::numeric_limits<double>::infinity();
    const std::vector<int> candidates = remains.Positions();
    const std::vector<lattice::SumWeights64<lattice::F1>> weights =
        on_t.WeightsOfEach(candidates, obj.limits().parallelism);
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
    on_t.Include(best);
    remains.Clear(best);
    last = max;
  }
  return last;
}

}  // namespace

void AnchorGainsOn(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                   const objective::DraftRule<lattice::F1>& x,
                   const objective::DraftRule<lattice::F1>& y, objective::GainCallback fn) {
  const base::DenseBitSet in_x = x.MakeMask();
  const CoverWeights at_x = WeighCover(obj, x.exclude());
  for (int i : y.indices()) {
    if (in_x.Test(i)) continue;
    const lattice::GainPair p = Lost(at_x, WeighCoverAnd(obj, obj.FeatureOf(i), x.exclude()));
    fn(i, p.f, p.g);
  }
}

void AnchorGainsToward(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                       const objective::DraftRule<lattice::F1>& x,
                       const objective::DraftRule<lattice::F1>& y, objective::GainCallback fn) {
  const base::DenseBitSet in_y = y.MakeMask();
  std::vector<int> rest;
  for (int j : x.indices()) {
    if (!in_y.Test(j)) rest.push_back(j);
  }
  TowardAnchor(obj, rest, WeighCover(obj, x.exclude()), fn);
}

DiffSubmodularScalar BoundScalarsAt(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                                    const objective::DraftRule<lattice::F1>& x,
                                    const objective::DraftRule<lattice::F1>& y) {
  const CoverWeights at_x = WeighCover(obj, x.exclude());
  const CoverWeights at_y = WeighCover(obj, y.exclude());
  double a1 = -at_x.pos, a2 = -at_x.pos;
  double b1 = -at_x.All(), b2 = -at_x.All();
  AnchorGainsToward(obj, x, y, [&](int j, double f, double g) {
    a1 += f;
    a2 += obj.ListedGainTowardUniverse(j).f;
    b1 += g;
    b2 += obj.ListedGainTowardUniverse(j).g;
  });
  AnchorGainsOn(obj, x, y, [&](int i, double f, double g) {
    a1 += obj.ListedGainAlone(i).f;
    a2 += f;
    b1 += obj.ListedGainAlone(i).g;
    b2 += g;
  });
  DiffSubmodularScalar s;
  s.f = {a1, a2, (1 / at_x.pos) * at_y.pos};
  s.g = {b1, b2, CoveredRatio(obj, at_x, at_y)};
  return s;
}

double LowerBoundAt(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                    const objective::DraftRule<lattice::F1>& x,
                    const objective::DraftRule<lattice::F1>& y) {
  const DiffSubmodularScalar s = BoundScalarsAt(obj, x, y);
  return BoundOf(obj, s.f.sup1scalar, s.f.sup2scalar, s.g.suplogscalar);
}

AnchoredBound::AnchoredBound(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                             const objective::DraftRule<lattice::F1>& x)
    : obj_(obj), x_(x), in_x_(x.MakeMask()) {
  const objective::MarginalGains<lattice::F1> on_x(obj, x.exclude());
  const CoverWeights at_x = WeighCover(obj, x.exclude());
  at_x_ = ToSums(at_x);
  std::vector<int> every(obj.GroundSetSize());
  std::iota(every.begin(), every.end(), 0);
  on_x_.reserve(every.size());
  for (const lattice::SumWeights64<lattice::F1>& w :
       on_x.WeightsOfEach(every, obj.limits().parallelism)) {
    on_x_.push_back(Lost(at_x, FromSums(w)));
  }
}

const std::vector<lattice::GainPair>& AnchoredBound::TowardGains(const std::vector<int>& z) {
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
  // The same sums, in the same order, as BoundScalarsAt.
  z_.clear();
  for (int j : x_.indices()) {
    if (std::find(items.begin(), items.end(), j) == items.end()) z_.push_back(j);
  }
  const std::vector<lattice::GainPair>& toward = TowardGains(z_);
  double a1 = -at_x_.pos, a2 = -at_x_.pos;
  for (size_t k = 0; k < z_.size(); ++k) {
    a1 += toward[k].f;
    a2 += obj_.ListedGainTowardUniverse(z_[k]).f;
  }
  for (int i : items) {
    if (in_x_.Test(i)) continue;
    a1 += obj_.ListedGainAlone(i).f;
    a2 += on_x_[i].f;
  }
  return BoundOf(obj_, a1, a2, CoveredRatio(obj_, FromSums(at_x_), FromSums(covered)));
}

double AnchoredBound::At(const objective::DraftRule<lattice::F1>& y) {
  return At(y.indices(), ToSums(WeighCover(obj_, y.exclude())));
}

namespace {

// LocalSearchLowerBound with the anchor's bound at hand.
void SearchByBound(const objective::DiffSubmodularObjective<lattice::F1>& obj, AnchoredBound& bound,
                   objective::DraftRule<lattice::F1>& set, int maxiter) {
  for (int iter = 0; iter < maxiter; ++iter) {
    set.SortItemsetByGain(false);
    const base::DenseBitSet mask = set.MakeMask();
    // The set does not change during a pass (a change ends it), so neither does its bound.
    const double threshold = kReplaceThreshold * bound.At(set);
    // Replaces the entry idx at position p by the first item of the best bound, or drops
    // it; true when the set changed. A replacement j covers C(set without idx) ∩ the
    // coverage of j.
    const auto replace_best = [&](int p, int idx,
                                  const objective::MarginalGains<lattice::F1>& others) {
      std::vector<int> items = set.indices();
      const std::vector<int> candidates = mask.ClearPositionsAnd(idx);
      const std::vector<lattice::SumWeights64<lattice::F1>> weights =
          others.WeightsOfEach(candidates, obj.limits().parallelism);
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
    if (!obj.IterateOthers(set, replace_best)) break;
    set.Clean();
  }
}

}  // namespace

void LocalSearchLowerBound(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                           const objective::DraftRule<lattice::F1>& start,
                           objective::DraftRule<lattice::F1>& set, int maxiter) {
  AnchoredBound bound(obj, start);
  SearchByBound(obj, bound, set, maxiter);
}

Improvement<lattice::F1> ImproveByLowerBound(
    const objective::DiffSubmodularObjective<lattice::F1>& obj,
    const objective::DraftRule<lattice::F1>& set) {
  const double max = obj.GainAt(set);
  objective::DraftRule<lattice::F1> x = set;
  for (int k = 0; k < kAnchorPasses && !(k > 0 && obj.TimeUp()); ++k) {
    AnchoredBound bound(obj, x);
    objective::DraftRule<lattice::F1> t = objective::MakeDraftRule(obj, {});
    const double greedy_bound = GreedyByBound(obj, bound, t);
    objective::DraftRule<lattice::F1> before_search = t;
    SearchByBound(obj, bound, t, kBoundSearchIter);
    objective::DraftRule<lattice::F1> candidate =
        greedy_bound < bound.At(t) ? t : std::move(before_search);
    if (k > 0 && candidate.Equal(x)) break;
    x = std::move(candidate);
  }
  SwapItemsLocally(obj, x, kFinalSearchIter);
  const double gain = obj.GainAt(x);
  if (gain > max) {
    base::Logf("---|||> [Improve] itemset={} obj={} src={}\n", base::BracketedIds(x.Itemset()),
               base::FourDecimal(gain), kImproved);
    return {std::move(x), kImproved, gain};
  }
  base::Log("---|||> [MM Algo No Improve] \n");
  return {set, kNotImproved, max};
}

objective::DraftRule<lattice::F1> ImproveByLowerBoundUntil(
    const objective::DiffSubmodularObjective<lattice::F1>& obj,
    objective::DraftRule<lattice::F1> set, int maxiter) {
  for (int iter = 0; iter < maxiter && !obj.TimeUp(); ++iter) {
    objective::DraftRule<lattice::F1> best = ImproveByLowerBound(obj, set).set;
    if (best.Equal(set)) break;
    set = std::move(best);
  }
  return set;
}

}  // namespace heuristic
