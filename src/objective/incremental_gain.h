// IncrementalGainObjective: what one rule search maximises over the itemset lattice — the
// gain of adding an itemset, as a new rule, to the current rule set — together with the
// statistics and bounds that make the search a branch and bound.
//
// The search hands every node a dataset in which the records already covered by the rule
// set sit in the excluded classes; the gain is the objective's RuleGain. The bounds take it
// as a whole, linear in the weights (coverage: beta_pos·w(Pos) − beta_neg·w(Neg) −
// beta_diverse·w(Pox) − beta_complex·|S|), or, for an objective that bounds it by parts
// (E::kBoundsGainByParts; F1: the change of ln F1 when S joins the rule set), as
// beta_pos·suppart − subpart.
//
// One objective is derived per visited node, prepared and evaluated by the thread that
// visits the node, and only read afterwards.
#pragma once

#include <memory>
#include <optional>

#include "lattice/constrained_objective.h"
#include "lattice/dataset_environment.h"
#include "lattice/max_objective.h"
#include "lattice/search_node.h"
#include "lattice/weights.h"
#include "objective/params.h"

namespace objective {

// The extreme values the bounds of a node came from: of the gain as a whole, or of its two
// parts (E::kBoundsGainByParts).
template <bool kBoundsGainByParts>
struct ExtremeStatsOf;

template <>
struct ExtremeStatsOf<false> {
  int n_child = 0;                                    // children that passed the support test
  double min_child_weight = 0, max_child_weight = 0;  // smallest and largest gain of a child
  double min_weight = 0, max_weight = 0;              // bounds on the gain of any descendant
  double current_weight = 0;                          // the node's gain without the length term
};

template <>
struct ExtremeStatsOf<true> {
  int n_child = 0;  // children that passed the support test
  // The largest and smallest suppart and subpart of a child (max_pos, max_sub, min_pos1,
  // min_sub1) and of any descendant (min_pos, min_sub).
  double max_pos = 0, max_sub = 0, min_pos = 0, min_sub = 0, min_pos1 = 0, min_sub1 = 0;
};

template <lattice::Edition E>
using ExtremeStats = ExtremeStatsOf<E::kBoundsGainByParts>;

// What bounding the gain by parts adds to the statistics: the negatives the rule set
// covers, which the subpart reads, and a lower bound on the subpart of any descendant.
template <bool kBoundsGainByParts>
struct RuleStatisticsExtraOf {};

template <>
struct RuleStatisticsExtraOf<true> {
  double recur_hit_neg = 0;
  double sub_part_lb = 0;
};

template <lattice::Edition E>
struct RuleStatistics : RuleStatisticsExtraOf<E::kBoundsGainByParts> {
  double complexity = 0;
  double newly_hit_pos = 0;
  double newly_hit_neg = 0;
  double recur_hit_pos = 0;
  double upper_bound = 0;
  double lower_bound = 0;
  std::optional<ExtremeStats<E>> x_stats;  // none until full statistics are prepared
};

template <lattice::Edition E>
class IncrementalGainObjective : public lattice::LatticeMaxObjective<E>,
                                 public lattice::ConstrainedObjective<E> {
 public:
  using lattice::ConstrainedObjective<E>::env, lattice::ConstrainedObjective<E>::state,
      lattice::ConstrainedObjective<E>::constraints;
  RuleStatistics<E> stats;
  std::shared_ptr<const ObjectiveParams<E>> params;

  IncrementalGainObjective(std::shared_ptr<const ObjectiveParams<E>> params, int max_depth);

  std::shared_ptr<lattice::MaxObjective<E>> Derive(
      const lattice::DatasetEnvironment<E>& env, const lattice::ItemsetState& state) const override;
  void PrepareStatistics(const lattice::SearchContext<E>& ctx, bool minimal) override;
  double Eval() const override;
  double UpperBound() const override { return stats.upper_bound; }
  double Estimate() const override { return stats.upper_bound; }
  bool Extendable(const lattice::SearchContext<E>& ctx) const override;
  bool Valid() const override { return true; }
  double ChildScore(const lattice::SumWeights64<E>& pw,
                    const lattice::SumWeights64<E>& cw) const override;
  double LookaheadSupportBound(const lattice::SearchContext<E>& ctx, int step) const override;
  int MaxDepth() const override { return this->constraints.max_depth; }

  // The child-score function for dataset conditioning, bound to this objective's parameters.
  lattice::ChildScoreFunc<E> ChildScoreFunc() const;

 private:
  void FillMinimalStats(const lattice::SumWeights64<E>& w);
  ExtremeStats<E> CollectStats(double pbound) const;
  void FillStats(const lattice::SumWeights64<E>& w, const ExtremeStats<E>& x);
};

// The two parts of the gain of an objective that bounds it by parts, over weight sums:
//   suppart(w) = E::SupportScore(w.pos, w.pox), which beta_pos weighs,
//   subpart(w) = E::CostPart(w.pos, w.neg, w.pox, w.nex), which is subtracted.
template <lattice::Edition E>
double Suppart(const lattice::SumWeights64<E>& w) {
  return E::SupportScore(w.pos, w.pox);
}
template <lattice::Edition E>
double Subpart(const ObjectiveParams<E>& params, const lattice::SumWeights64<E>& w) {
  return E::CostPart(params, w.pos, w.neg, w.pox, w.nex);
}

}  // namespace objective
