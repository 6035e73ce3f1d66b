#include "train/fit.h"

#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "lattice/conditional_dataset.h"
#include "learner/main_loop.h"
#include "learner/sampling.h"
#include "objective/incremental_gain.h"
#include "post/refine.h"

namespace ruleset {

namespace {

using base::FourDecimal;

// The root conditional dataset, its children ordered by the objective's child score.
lattice::DatasetPtr BuildRoot(const SubmodularLearner& learner, data::BinaryDataset& bds,
                              const ObjParams& params) {
  std::vector<base::BitmapPtr> pos, neg;
  std::vector<int> ids;
  for (data::BinaryFeature& f : bds.Features) {
    f.Pos.RunOptimize();
    f.Neg.RunOptimize();
    pos.push_back(base::Share(std::move(f.Pos)));
    neg.push_back(base::Share(std::move(f.Neg)));
    ids.push_back(f.ID);
  }
  lattice::RecordWeights weights;
  if (!bds.Weights.empty()) weights = std::make_shared<const std::vector<float>>(bds.Weights);
  lattice::DatasetPtr raw = lattice::NewRootDataset(pos, neg, ids, bds.NumPos, bds.NumNeg, weights);
  lattice::DatasetCondition cond{.ChildScore = NewIncGainObjective(learner, params)->ChildScoreFunc()};
  return raw->Conditioned(&cond);
}

void LogF1AfterDistortedGreedy(const lattice::Dataset& root, const RuleSet& ruleset) {
  const double pw = ruleset.PosWeight, nw = ruleset.NegWeight;
  const double f1 = (pw + pw) / ((root.SumWeights.Pos + pw) + nw);
  base::Logf("RuleSet F1 score={} after distorted greedy, ruleset.PosWeight={}, ruleset.NegWeight={}\n",
             FourDecimal(f1), FourDecimal(pw), FourDecimal(nw));
}

}  // namespace

absl::StatusOr<RuleSet> Fit(SubmodularLearner& learner, data::BinaryDataset& bds,
                            const ObjParams* given) {
  base::Logf("Dataset: #pos={} #neg={} #feature={}\n", bds.NumPos, bds.NumNeg, bds.Features.size());
  const ObjParams params = given != nullptr ? *given : SuggestParams(learner, bds.NumPos, bds.NumNeg);
  base::Logf("Parameters: beta_pos={} beta_neg={} beta_div={} beta_cpx={}\n",
             FourDecimal(params.BetaPos), FourDecimal(params.BetaNeg),
             FourDecimal(params.BetaDiverse), FourDecimal(params.BetaComplex));
  const int cpus = base::LogicalCpus();
  if (learner.Parallelism == 0) learner.Parallelism = cpus;
  base::Logf("Available #CPU = {}; parallelism = {}.\n", cpus, learner.Parallelism);

  lattice::DatasetPtr root = BuildRoot(learner, bds, params);
  // Without positive records there is nothing to cover, and the suggested parameters are
  // undefined (among them a zero complexity penalty, which the heuristic construction
  // rejects): learn no rule.
  if (given == nullptr && bds.NumPos == 0) return NewRuleSet(root->Weights);
  if (learner.CacheWarming) FillCache(learner, root, params, *root->Parts.Pos, 100);

  absl::StatusOr<RuleSet> grown = DistortedGreedy(learner, root, params);
  if (!grown.ok()) return grown.status();
  RuleSet& ruleset = *grown;
  if constexpr (base::kF1) LogF1AfterDistortedGreedy(*root, ruleset);
  if (absl::Status s = Greedy(learner, root, params, ruleset); !s.ok()) return s;
  if (!learner.LocalSearchOff) {
    if (absl::Status s = LocalSearch(learner, root, params, ruleset); !s.ok()) return s;
  }

  const double objval = params.EvalRuleSet(ruleset);
  base::Logf("---> [MainLoopEnd] obj={}\n", FourDecimal(objval));
  absl::StatusOr<RuleSet> result = PostRefine(learner, root, params, std::move(ruleset), objval);
  if (result.ok()) SortRulesByGain(*result, params, true);
  return result;
}

}  // namespace ruleset
