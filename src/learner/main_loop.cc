#include "learner/main_loop.h"

#include <algorithm>
#include <cmath>

#include "base/bitmap.h"
#include "base/scores.h"
#include "learner/rule_search.h"
#include "objective/incremental_gain.h"

namespace ruleset {

namespace {

// The root with the given covered records moved to the excluded classes, conditioned so
// that its children are ordered by obj's child score.
lattice::DatasetPtr Remaining(const lattice::DatasetPtr& root, const base::Bitmap& pos,
                              const base::Bitmap& neg, const IncrementalGainObjective& obj) {
  // The coverage edition never excludes negatives.
  base::BitmapPtr negPtr = base::kF1 ? base::Share(neg.Clone()) : nullptr;
  lattice::DatasetPtr rest = root->Exclude(base::Share(pos.Clone()), negPtr);
  lattice::DatasetCondition cond{.ChildScore = obj.ChildScoreFunc()};
  return rest->Conditioned(&cond);
}

bool IsOptimal(const SubmodularLearner& learner, const SearchOutcome& out) {
  return out.elapsed < learner.TimeLimit;
}

// BetaPos of the distorted round with the given scale.
ObjParams Distorted(const ObjParams& params, double scale) {
  ObjParams scaled = params;
  if constexpr (base::kF1) {
    scaled.BetaPos = scale;
  } else {
    scaled.BetaPos = scale * (params.BetaPos + params.BetaDiverse) - params.BetaDiverse;
  }
  return scaled;
}

}  // namespace

ObjParams SuggestParams(const SubmodularLearner& learner, int numPos, int numNeg) {
  const double p = numPos, n = numNeg;
  ObjParams params;
  params.BetaPos = base::kF1 ? p / p : (p + n) / p;
  params.BetaNeg = ((p + n) + (p + n)) / n;
  params.BetaComplex = p / (static_cast<double>(learner.MaxNumRules) * learner.MaxRuleLength);
  params.BetaDiverse = 0.25 * params.BetaPos;
  if constexpr (base::kF1) params.DataPos = p;
  return params;
}

std::shared_ptr<IncrementalGainObjective> NewIncGainObjective(const SubmodularLearner& learner,
                                                              const ObjParams& params) {
  return std::make_shared<IncrementalGainObjective>(std::make_shared<const ObjParams>(params),
                                                    learner.MaxRuleLength);
}

absl::StatusOr<RuleSet> DistortedGreedy(SubmodularLearner& learner,
                                        const lattice::DatasetPtr& root,
                                        const ObjParams& params) {
  const int k = learner.MaxNumRules;
  RuleSet ruleset = NewRuleSet(root->Weights);
  lattice::DatasetPtr current = root;
  std::vector<std::vector<int>> warm;
  for (int i = 0; i < k; ++i) {
    const double scale = std::pow(1.0 - 1.0 / k, k - i - 1);
    auto obj = NewIncGainObjective(learner, Distorted(params, scale));
    lattice::DatasetCondition cond{.ChildScore = obj->ChildScoreFunc()};
    current = current->Conditioned(&cond);
    absl::StatusOr<SearchOutcome> searched =
        SearchRule(learner, current, obj, warm, learner.factor_g);
    if (!searched.ok()) return searched.status();
    SearchOutcome& out = *searched;
    if (out.candidates.empty()) {
      LogNotFound("DistortedGreedy", i, k, out.elapsed);
      continue;
    }
    lattice::Candidate& top = *out.candidates.front();
    if (top.Score <= 0) {
      warm = {top.State};
      LogNoImprovement("DistortedGreedy", i, k, out.elapsed, top);
      continue;
    }
    // The empty itemset would become a rule that predicts every record positive.
    if (top.Solution.empty()) {
      warm.clear();
      LogNoImprovement("DistortedGreedy", i, k, out.elapsed, top);
      continue;
    }
    RulePtr rule = RecordRule(top, IsOptimal(learner, out));
    ruleset.Add(rule);
    LogFound("DistortedGreedy", i, k, out.elapsed, top, StatsOf(top), ruleset, *rule);
    current = Remaining(root, ruleset.PosBits, ruleset.NegBits, *obj);
    warm.clear();
  }
  return ruleset;
}

absl::Status Greedy(SubmodularLearner& learner, const lattice::DatasetPtr& root,
                    const ObjParams& params, RuleSet& ruleset) {
  const int k = learner.MaxNumRules;
  for (int i = ruleset.size(); i < k; ++i) {
    auto obj = NewIncGainObjective(learner, params);
    lattice::DatasetPtr ds = Remaining(root, ruleset.PosBits, ruleset.NegBits, *obj);
    absl::StatusOr<SearchOutcome> searched = SearchRule(learner, ds, obj, {}, learner.factor_g);
    if (!searched.ok()) return searched.status();
    SearchOutcome& out = *searched;
    if (out.candidates.empty()) {
      LogNotFound("Greedy", i, k, out.elapsed);
      break;
    }
    lattice::Candidate& top = *out.candidates.front();
    if (top.Solution.empty() || top.Score <= 0) {
      LogNoImprovement("Greedy", i, k, out.elapsed, top);
      break;
    }
    RulePtr rule = RecordRule(top, IsOptimal(learner, out));
    ruleset.Add(rule);
    LogFound("Greedy", i, k, out.elapsed, top, StatsOf(top), ruleset, *rule);
  }
  return absl::OkStatus();
}

namespace {

// One local-search step for the rule r at position i: replace it by the best rule for its
// place given the others, delete it when no rule earns anything there. True stops the walk
// (the rule set changed).
absl::StatusOr<bool> ImproveRule(SubmodularLearner& learner, const lattice::DatasetPtr& root,
                 const ObjParams& params, RuleSet& ruleset, int k, int i, const RulePtr& r,
                 const RuleContext& ctx) {
  constexpr const char* kName = "LocalSearch";
  auto obj = NewIncGainObjective(learner, params);
  const base::Bitmap emptyNeg;
  lattice::DatasetPtr ds = Remaining(root, *ctx.PosOther,
                                     ctx.NegOther ? *ctx.NegOther : emptyNeg, *obj);
  absl::StatusOr<SearchOutcome> searched =
      SearchRule(learner, ds, obj, {r->Itemset}, learner.factor_g);
  if (!searched.ok()) return searched.status();
  SearchOutcome& out = *searched;
  if (out.candidates.empty()) {
    LogRemove(kName, k, -1, out.elapsed, *r);
    ruleset.Replace(i, DummyRule());
    return true;
  }
  lattice::Candidate& top = *out.candidates.front();
  if (top.Score <= 0) {
    LogNoImprovement(kName, k, -1, out.elapsed, top);
    ruleset.Replace(i, DummyRule());
    return true;
  }
  // The empty itemset is no rule: keep r rather than predict every record positive.
  if (top.Solution.empty()) {
    LogNoImprovement(kName, k, -1, out.elapsed, top);
    return false;
  }
  RulePtr rule = RecordRule(top, IsOptimal(learner, out));
  const bool replaced = !std::ranges::equal(rule->Itemset, r->Itemset);
  if (replaced) ruleset.Replace(i, rule);
  LogReplace(kName, k, -1, out.elapsed, *r, top, StatsOf(top), ruleset, *rule);
  return replaced;
}

}  // namespace

absl::Status LocalSearch(SubmodularLearner& learner, const lattice::DatasetPtr& root,
                         const ObjParams& params, RuleSet& ruleset) {
  int maxiter = learner.LocalSearchMaxIter;
  if (maxiter <= 0) maxiter = 2 * learner.MaxNumRules;
  absl::Status status;
  for (int k = 0; k < maxiter && status.ok(); ++k) {
    if (ruleset.Clean()) status = Greedy(learner, root, params, ruleset);
    if (!status.ok()) break;
    SortRulesByGain(ruleset, params, false);
    const bool stopped = ruleset.IterateWithContext(
        [&](int i, const RulePtr& r, const RuleContext& ctx) {
          absl::StatusOr<bool> changed = ImproveRule(learner, root, params, ruleset, k, i, r, ctx);
          status = changed.status();
          return !changed.ok() || *changed;
        });
    if (!stopped) break;
  }
  ruleset.Clean();
  return status;
}

void SortRulesByGain(RuleSet& set, const ObjParams& params, bool desc) {
  const double sign = desc ? -1.0 : 1.0;
  struct RuleGain {
    RulePtr rule;
    double gain;
  };
  std::vector<RuleGain> gains(set.Rules.size());
  set.IterateWithContext([&](int i, const RulePtr& r, const RuleContext& ctx) {
    double gain;
    if constexpr (base::kF1) {
      const double dp = params.DataPos;
      gain = sign * (std::log(std::max(ctx.PosWeightOtherAddR, 0.1)) -
                     std::log(std::max(ctx.PosWeightOther, 0.1)) -
                     (std::log(ctx.NegWeightOtherAddR + ctx.PosWeightOtherAddR + dp) -
                      std::log(ctx.PosWeightOther + ctx.NegWeightOther + dp)));
    } else {
      gain = sign * (ctx.PosWeightExclusive * params.BetaPos - r->NegWeight * params.BetaNeg -
                     r->Complexity() * params.BetaComplex -
                     ctx.PosWeightShared * params.BetaDiverse);
    }
    gains[i] = {r, gain};
    return false;
  });
  std::sort(gains.begin(), gains.end(),
            [](const RuleGain& a, const RuleGain& b) { return sliceutil::ScoreLess(a.gain, b.gain); });
  for (size_t i = 0; i < gains.size(); ++i) set.Rules[i] = gains[i].rule;
}

}  // namespace ruleset
