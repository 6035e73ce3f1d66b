// Lower-bound improvement of the F1 edition. Its objective F − G is built from logarithms
// of coverage weights, so instead of subgradients and the Subproblem family it rebuilds a
// candidate itemset step by step around an anchor set X: each step takes the item that
// maximises a lower bound of the objective computed from modular bounds at X, a local
// search on that bound refines the candidate, and the result is kept only when the true
// objective improves.
//
// Notation: draft rules hold their coverage C(S) (objective/draft_rule.h); TP(S) = w(C(S).pos)
// and cov(S) = w(C(S).pos) + w(C(S).neg), w the weighted size. X is the anchor, Y the
// candidate. The bound is loose — it is not always below the objective — but it only steers
// a heuristic whose result is accepted by the true gain.
//
// F1 edition only: the coverage edition compiles these but never calls them.
//
// Thread-safety: everything runs on the calling thread and only reads the objective.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <span>
#include <vector>

#include "base/bitset.h"
#include "heuristic/improvement.h"
#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"

namespace heuristic {

struct SubmodularScalar {
  double sup1scalar = 0;
  double sup2scalar = 0;
  double suplogscalar = 0;
};

// The scalar modular bounds of F and G for one pair (X, Y); not cached.
struct DiffSubmodularScalar {
  SubmodularScalar f;
  SubmodularScalar g;
};

// fn(i, f, g) for every item i of y not in x, in y's order: f = TP(X) − TP(X with i),
// g = cov(X) − cov(X with i).
void AnchorGainsOn(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                   const objective::DraftRule<lattice::F1>& x,
                   const objective::DraftRule<lattice::F1>& y, objective::GainCallback fn);

// fn(j, f, g) for every item j of x not in y, in x's order. With Z = the items of X not in
// Y and Other = C(Z without j): f = w(Other.pos) − TP(X), g = w(Other.pos) + w(Other.neg)
// − cov(X).
void AnchorGainsToward(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                       const objective::DraftRule<lattice::F1>& x,
                       const objective::DraftRule<lattice::F1>& y, objective::GainCallback fn);

// The scalar bounds at anchor x for candidate y. Starting from −TP(X) (F) and −cov(X) (G),
// the items AnchorGainsToward visits add their f (g) to sup1scalar and their whole-set gain to
// sup2scalar, then the items AnchorGainsOn visits add their gain on the empty set to
// sup1scalar and their f (g) to sup2scalar. f.suplogscalar = TP(Y) / TP(X) (undefined when
// X covers no positive weight; never read), g.suplogscalar = (cov(Y) + data_pos) /
// (cov(X) + data_pos).
DiffSubmodularScalar BoundScalarsAt(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                                    const objective::DraftRule<lattice::F1>& x,
                                    const objective::DraftRule<lattice::F1>& y);

// The lower bound of y's objective at anchor x: with l(v) = ln v for v > 1 and v − 1
// otherwise (the tangent of ln at 1), the larger of beta_pos·l(data_pos − f.sup1scalar) and
// beta_pos·l(data_pos − f.sup2scalar), less g.suplogscalar.
double LowerBoundAt(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                    const objective::DraftRule<lattice::F1>& x,
                    const objective::DraftRule<lattice::F1>& y);

// LowerBoundAt for many candidates y at one anchor x, equal to it to the last bit without
// building a draft rule per candidate: what depends on x alone (its coverage weights, each
// item's AnchorGainsOn gain) is counted once, the AnchorGainsToward gains once per distinct set
// Z = X \ Y, and each candidate brings the weights of its own coverage. Keeps references to
// obj and x, which must not change meanwhile.
class AnchoredBound {
 public:
  AnchoredBound(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                const objective::DraftRule<lattice::F1>& x);

  // LowerBoundAt(obj, x, y) for the y whose entries are items (in y's order) and whose
  // coverage C(Y) weighs covered.
  double At(std::span<const int> items, const lattice::SumWeights64<lattice::F1>& covered);
  double At(const objective::DraftRule<lattice::F1>& y);

 private:
  // The AnchorGainsToward gains (f, g) of the members of z, in z's order; z in x's order.
  const std::vector<lattice::GainPair>& TowardGains(const std::vector<int>& z);

  const objective::DiffSubmodularObjective<lattice::F1>& obj_;
  const objective::DraftRule<lattice::F1>& x_;
  base::DenseBitSet in_x_;
  lattice::SumWeights64<lattice::F1> at_x_;  // the weights of C(X)
  std::vector<lattice::GainPair> on_x_;      // per item: its AnchorGainsOn gain
  absl::flat_hash_map<std::vector<int>, std::vector<lattice::GainPair>> toward_;
  std::vector<int> z_;  // scratch: the Z of the candidate at hand
};

// Up to maxiter passes over set (anchor start fixed), weakest member first: the first
// member for which some item (itself or a non-member) raises the bound above 1.2 times the
// current bound is replaced by the first best such item; it is removed when that best bound
// is not positive, or when the threshold is positive and no item reaches it. A pass without
// change ends the search. No greedy completion.
void LocalSearchLowerBound(const objective::DiffSubmodularObjective<lattice::F1>& obj,
                           const objective::DraftRule<lattice::F1>& start,
                           objective::DraftRule<lattice::F1>& set, int maxiter);

// One lower-bound improvement step: up to 16 anchor passes each build six greedy items by
// the bound (fewer when the dataset has fewer items), refine them by LocalSearchLowerBound
// and make the result the next anchor, until an anchor repeats; a final SwapItemsLocally follows.
// Returns that set with src "====>====> MM improve..." when its gain is strictly larger than
// set's, else set itself with "====>====> MM No improve..." and set's gain. set is not
// changed.
Improvement<lattice::F1> ImproveByLowerBound(
    const objective::DiffSubmodularObjective<lattice::F1>& obj,
    const objective::DraftRule<lattice::F1>& set);

// Up to maxiter ImproveByLowerBound steps, until a step keeps the same items. ImproveUntil
// (improvement.h) runs it for the objectives that improve by their lower bound.
objective::DraftRule<lattice::F1> ImproveByLowerBoundUntil(
    const objective::DiffSubmodularObjective<lattice::F1>& obj,
    objective::DraftRule<lattice::F1> set, int maxiter);

}  // namespace heuristic
