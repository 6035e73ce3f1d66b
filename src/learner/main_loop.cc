/*
 * Grows and repairs a rule set by repeated rule searches, each over the records that the other
 * rules leave uncovered. A round builds a fresh objective, conditions the remaining data by its
 * child score, calls SearchRule and has OfferOf sort the result into cases; only a kRule offer
 * goes through RecordRule into the set. The coverage bitmaps of the rule set carry the state from
 * round to round, because the remaining data is derived from the root each time. LocalSearch
 * drives Greedy and SortRulesByGain in turn until no rule changes.
 */
#include "learner/main_loop.h"

#include <algorithm>
#include <cmath>

#include "base/bitmap.h"
#include "base/scores.h"
#include "learner/rule_search.h"
#include "objective/incremental_gain.h"

namespace learner {

namespace {

// What one rule search offers the main loop.
enum class Offer {
  kNothing,       // no candidate at all
  kNoGain,        // the best candidate gains nothing
  kEmptyItemset,  // the best is the empty itemset, a rule predicting every record positive
  kRule,          // a rule worth taking
};

// The order of the tests matters: an empty itemset that scores 0 or less is kNoGain, not
// kEmptyItemset. ImproveRule depends on this, as it deletes its rule for the first and keeps it
// for the second.
template <lattice::Edition E>
Offer OfferOf(const SearchOutcome<E>& out) {
  if (out.candidates.empty()) return Offer::kNothing;
  const lattice::Candidate<E>& top = *out.candidates.front();
  if (top.score <= 0) return Offer::kNoGain;
  if (top.solution.empty()) return Offer::kEmptyItemset;
  return Offer::kRule;
}

}  // namespace

// Starts from the root on each call, so pos and neg have to hold the whole coverage to leave out,
// not just what the latest rule added.
template <lattice::Edition E>
lattice::DatasetPtr<E> Remaining(const SubmodularLearner& learner,
                                 const lattice::DatasetPtr<E>& root, const base::Bitmap& pos,
                                 const base::Bitmap& neg,
                                 const objective::IncrementalGainObjective<E>& obj) {
  // Negatives leave the remaining data only for an objective that counts each once.
  base::BitmapPtr neg_ptr = E::kExcludesCoveredNegatives ? base::Share(neg.Clone()) : nullptr;
  // The bitmaps are cloned because callers pass those of a live rule set, which later rules
  // change; the dataset gets copies of its own.
  lattice::DatasetPtr<E> rest =
      root->Exclude(base::Share(pos.Clone()), neg_ptr, learner.settings.parallelism);
  // Conditioning comes after the exclusion, so the children are ordered by their score on the
  // records that are left.
  lattice::DatasetCondition<E> cond{.child_score = obj.ChildScoreFunc(),
                                    .parallelism = learner.settings.parallelism};
  return rest->Conditioned(&cond);
}

// Works on a copy, so the caller's parameters stay undistorted for the next round, and only
// beta_pos differs in the result.
template <lattice::Edition E>
objective::ObjectiveParams<E> Distorted(const objective::ObjectiveParams<E>& params, double scale) {
  objective::ObjectiveParams<E> scaled = params;
  scaled.beta_pos = E::DistortedBetaPos(params.beta_pos, params.beta_diverse, scale);
  return scaled;
}

template <lattice::Edition E>
objective::ObjectiveParams<E> SuggestParams(const SubmodularLearner& learner, double pos_weight,
                                            double neg_weight) {
  const lattice::SuggestionInputs in{.pos_weight = pos_weight,
                                     .neg_weight = neg_weight,
                                     .max_num_rules = learner.settings.max_num_rules,
                                     .max_rule_length = learner.settings.max_rule_length,
                                     .factor_g = learner.settings.factor_g,
                                     .beta_complex = learner.settings.beta_complex};
  objective::ObjectiveParams<E> params;
  // ObjectiveParams is put together from two bases; each cast assigns one base part and leaves the
  // other alone.
  static_cast<lattice::ObjectiveWeights&>(params) = E::SuggestWeights(in);
  static_cast<typename E::ExtraParams&>(params) = E::SuggestExtra(in);
  return params;
}

// The objective gets its own copy of params, so a temporary such as the result of Distorted may be
// passed.
template <lattice::Edition E>
std::shared_ptr<objective::IncrementalGainObjective<E>> MakeIncrementalGainObjective(
    const SubmodularLearner& learner, const objective::ObjectiveParams<E>& params) {
  return std::make_shared<objective::IncrementalGainObjective<E>>(
      std::make_shared<const objective::ObjectiveParams<E>>(params),
      learner.settings.max_rule_length);
}

// Runs up to k rounds and goes on after a round without a rule, since the next one uses a larger
// scale and may accept what this one refused. The result can therefore hold fewer than k rules.
template <lattice::Edition E>
model::RuleSet DistortedGreedy(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
                               const objective::ObjectiveParams<E>& params) {
  const int k = learner.settings.max_num_rules;
  model::RuleSet ruleset = model::MakeRuleSet(root->weights());
  lattice::DatasetPtr<E> current = root;
  std::vector<std::vector<int>> warm;
  for (int i = 0; i < k && !BudgetSpent(learner, "DistortedGreedy"); ++i) {
    // The scale rises to 1 in the last round: for k = 4 it is 0.75^3 = 0.42, then 0.56, 0.75 and
    // 1. For k = 1 it is pow(0, 0), which is 1.
    const double scale = std::pow(1.0 - 1.0 / k, k - i - 1);
    auto obj = MakeIncrementalGainObjective(learner, Distorted(params, scale));
    lattice::DatasetCondition<E> cond{.child_score = obj->ChildScoreFunc(),
                                      .parallelism = learner.settings.parallelism};
    // The child score depends on this round's scale, so the data is conditioned anew even when the
    // previous round took no rule and the records are the same.
    current = current->Conditioned(&cond);
    SearchOutcome<E> out = SearchRule(learner, current, obj, warm);
    const Offer offer = OfferOf(out);
    if (offer == Offer::kNothing) {
      LogNotFound("DistortedGreedy", i, k, out.elapsed);
      // warm is left as it is, so a seed from an earlier round is offered again.
      continue;
    }
    const lattice::Candidate<E>& top = *out.candidates.front();
    if (offer != Offer::kRule) {
      // A best itemset without gain seeds the next, less distorted round.
      if (offer == Offer::kNoGain) {
        warm = {top.state};
      } else {
        warm.clear();
      }
      LogNoImprovement("DistortedGreedy", i, k, out.elapsed, top);
      continue;
    }
    model::RulePtr rule = RecordRule(top);
    ruleset.Add(rule);
    LogFound("DistortedGreedy", i, k, out.elapsed, top, StatsOf(top), ruleset, *rule);
    // This round's records are not read again: dropped before the next round's are made,
    // so that the two are never held at once.
    current.reset();
    // Has to follow ruleset.Add, so that the bitmaps include the new rule's coverage. The
    // objective is still this round's; the next round conditions the data again with its own.
    current = Remaining(learner, root, ruleset.pos_bits(), ruleset.neg_bits(), *obj);
    // The seed was found on records that the new rule has now partly taken, so the next round
    // starts without it.
    warm.clear();
  }
  return ruleset;
}

// Tops up the set it is given, counting from its present size, which lets LocalSearch call it
// again after a rule was deleted.
template <lattice::Edition E>
void Greedy(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
            const objective::ObjectiveParams<E>& params, model::RuleSet& ruleset) {
  const int k = learner.settings.max_num_rules;
  for (int i = ruleset.size(); i < k && !BudgetSpent(learner, "Greedy"); ++i) {
    auto obj = MakeIncrementalGainObjective(learner, params);
    lattice::DatasetPtr<E> ds =
        Remaining(learner, root, ruleset.pos_bits(), ruleset.neg_bits(), *obj);
    SearchOutcome<E> out = SearchRule(learner, ds, obj, {});
    const Offer offer = OfferOf(out);
    if (offer == Offer::kNothing) {
      LogNotFound("Greedy", i, k, out.elapsed);
      // The next round would search the same records with the same parameters, so the loop ends
      // here, where DistortedGreedy would go on.
      break;
    }
    const lattice::Candidate<E>& top = *out.candidates.front();
    if (offer != Offer::kRule) {
      LogNoImprovement("Greedy", i, k, out.elapsed, top);
      break;
    }
    model::RulePtr rule = RecordRule(top);
    ruleset.Add(rule);
    LogFound("Greedy", i, k, out.elapsed, top, StatsOf(top), ruleset, *rule);
  }
}

namespace {

// One local-search step for the rule r at position i: replace it by the best rule for its
// place given the others, delete it when no rule earns anything there. True stops the walk
// (the rule set changed).
template <lattice::Edition E>
bool ImproveRule(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
                 const objective::ObjectiveParams<E>& params, model::RuleSet& ruleset, int k, int i,
                 const model::RulePtr& r, const model::RuleContext<E>& ctx) {
  constexpr const char* kName = "LocalSearch";
  auto obj = MakeIncrementalGainObjective(learner, params);
  // Remaining takes a reference, so neg needs a bitmap to point at even for editions that keep
  // covered negatives; Remaining does not read it for those.
  const base::Bitmap empty_neg;
  const base::Bitmap* neg = &empty_neg;
  if constexpr (E::kExcludesCoveredNegatives) neg = ctx.neg_other.get();
  // Leaves out only what the other rules cover, so the records that r alone covers are open to the
  // search again.
  lattice::DatasetPtr<E> ds = Remaining(learner, root, *ctx.pos_other, *neg, *obj);
  // The present itemset is offered as a warm start, so that a replacement has to compete with it.
  SearchOutcome<E> out = SearchRule(learner, ds, obj, {r->itemset});
  const Offer offer = OfferOf(out);
  if (offer == Offer::kNothing) {
    LogRemove(kName, k, -1, out.elapsed, *r);
    // The dummy rule fills position i instead of closing the gap; LocalSearch calls Clean before
    // its next walk or on its way out.
    ruleset.Replace(i, model::DummyRule());
    return true;
  }
  const lattice::Candidate<E>& top = *out.candidates.front();
  if (offer != Offer::kRule) {
    LogNoImprovement(kName, k, -1, out.elapsed, top);
    // No rule earns anything in r's place; the empty itemset is no rule, so r stays then.
    if (offer == Offer::kEmptyItemset) return false;
    ruleset.Replace(i, model::DummyRule());
    return true;
  }
  model::RulePtr rule = RecordRule(top);
  // RecordRule sorts the ids, so comparing them in order compares the sets: a candidate found as
  // 7, 3 equals the rule 3, 7. Then r stays and the walk moves on to the next rule.
  const bool replaced = !std::ranges::equal(rule->itemset, r->itemset);
  if (replaced) ruleset.Replace(i, rule);
  LogReplace(kName, k, -1, out.elapsed, *r, top, StatsOf(top), ruleset, *rule);
  return replaced;
}

}  // namespace

// Makes at most one change per iteration, then cleans, refills and sorts again, so each step is
// judged against the current set. It ends when a full walk changes nothing, the iterations run out
// or the budget is spent.
template <lattice::Edition E>
void LocalSearch(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
                 const objective::ObjectiveParams<E>& params, model::RuleSet& ruleset) {
  int maxiter = learner.settings.local_search_max_iter;
  // A limit of 0 or less means two iterations per allowed rule, such as 32 for 16 rules.
  if (maxiter <= 0) maxiter = 2 * learner.settings.max_num_rules;
  for (int k = 0; k < maxiter && !BudgetSpent(learner, "LocalSearch"); ++k) {
    if (ruleset.Clean()) Greedy(learner, root, params, ruleset);
    SortRulesByGain(ruleset, params, false);
    // ImproveRule changes the set while it is being walked, and returns true at once when it does,
    // so no later rule is judged in a context from before the change.
    const bool stopped = ruleset.IterateWithContext<E>(
        [&](int i, const model::RulePtr& r, const model::RuleContext<E>& ctx) {
          return ImproveRule(learner, root, params, ruleset, k, i, r, ctx);
        });
    if (!stopped) break;
  }
  // The last iteration may have left a dummy rule behind, and no further pass would clear it.
  ruleset.Clean();
}

template <lattice::Edition E>
void SortRulesByGain(model::RuleSet& set, const objective::ObjectiveParams<E>& params, bool desc) {
  // Negating the gains lets one ascending sort serve both directions: 3, 1, 2 become -3, -1, -2
  // and sort to -3, -2, -1, that is 3, 2, 1.
  const double sign = desc ? -1.0 : 1.0;
  struct RuleGain {
    model::RulePtr rule;
    double gain;
  };
  // Sized in advance because the walk stores each gain at its rule's position.
  std::vector<RuleGain> gains(set.rules().size());
  set.IterateWithContext<E>([&](int i, const model::RulePtr& r, const model::RuleContext<E>& ctx) {
    const double gain = sign * E::RuleGainAmongOthers(params, params, ctx, *r);
    gains[i] = {r, gain};
    // False keeps the walk going, as every rule needs its gain before the sort.
    return false;
  });
  std::sort(gains.begin(), gains.end(),
            [](const RuleGain& a, const RuleGain& b) { return base::ScoreLess(a.gain, b.gain); });
  std::vector<model::RulePtr> order;
  order.reserve(gains.size());
  for (const RuleGain& g : gains) order.push_back(g.rule);
  set.Reorder(std::move(order));
}

// The template bodies are in this file alone, so each one declared in the header needs an entry
// here for other files to link against it. The helpers in the unnamed namespaces are instantiated
// by their callers.
#define INSTANTIATE(E)                                                                             \
  template lattice::DatasetPtr<E> Remaining(const SubmodularLearner& learner,                      \
                                            const lattice::DatasetPtr<E>& root,                    \
                                            const base::Bitmap& pos, const base::Bitmap& neg,      \
                                            const objective::IncrementalGainObjective<E>& obj);    \
  template objective::ObjectiveParams<E> Distorted(const objective::ObjectiveParams<E>& params,    \
                                                   double scale);                                  \
  template objective::ObjectiveParams<E> SuggestParams(const SubmodularLearner& learner,           \
                                                       double posWeight, double negWeight);        \
  template std::shared_ptr<objective::IncrementalGainObjective<E>> MakeIncrementalGainObjective(   \
      const SubmodularLearner& learner, const objective::ObjectiveParams<E>& params);              \
  template model::RuleSet DistortedGreedy(SubmodularLearner& learner,                              \
                                          const lattice::DatasetPtr<E>& root,                      \
                                          const objective::ObjectiveParams<E>& params);            \
  template void Greedy(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,             \
                       const objective::ObjectiveParams<E>& params, model::RuleSet& ruleset);      \
  template void LocalSearch(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,        \
                            const objective::ObjectiveParams<E>& params, model::RuleSet& ruleset); \
  template void SortRulesByGain(model::RuleSet& set, const objective::ObjectiveParams<E>& params,  \
                                bool desc);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace learner
