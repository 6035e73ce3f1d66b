/*
 * Carries one rule search from its seeds to its candidates, turns a winning candidate into a rule
 * and prints the progress lines. SearchRule stores the given warm starts in the learner's itemset
 * cache, has StartsOf choose the starting itemsets, seeds the searcher with them and then either
 * takes the searcher's candidates as they are or runs the full search. The cache links one call to
 * the next: it is written before the search and, when time ran out, after it. The log functions
 * only read what they are given, so callers update the rule set first if its sums are to include
 * the new rule.
 */
#include "learner/rule_search.h"

#include "base/log.h"
#include "base/text.h"
#include "heuristic/construction.h"
#include "lattice/search_executors.h"
#include "lattice/top_k_search.h"
#include "learner/itemset_cache.h"

namespace learner {

namespace {

using Clock = std::chrono::steady_clock;

// LocalSearch passes -1 as its total, which gives lines such as iter=3/-.
std::string Total(int niter) { return niter < 0 ? "-" : std::to_string(niter); }

// The warm starts of a search: the best cached itemset (the given ones when the objective
// searches with the heuristic alone), preceded by the heuristic's itemset when the settings
// ask for it.
template <lattice::Edition E>
std::vector<std::vector<int>> StartsOf(SubmodularLearner& learner,
                                       const lattice::DatasetPtr<E>& dataset,
                                       const objective::ObjectiveParams<E>& params,
                                       const std::vector<std::vector<int>>& warms) {
  // With exact search the warms are not returned directly: SearchRule has already put them in the
  // cache, where they compete with the older itemsets for the one best start. Without it the cache
  // is not consulted and all warms are used as given.
  std::vector<std::vector<int>> base =
      E::kExactSearch ? CachedBest(learner.itemset_cache, *dataset, params) : warms;
  if (!learner.settings.pre_heuristic && !learner.settings.only_heuristic) return base;
  // The construction gets the base itemsets too, so it can build on them.
  std::vector<std::vector<int>> starts =
      heuristic::ConstructRule(HeuristicSettingsOf(learner), dataset, params, base);
  // Inserted so that later searches on other data can start from them as well; one that is already
  // held is skipped.
  for (const auto& itemset : starts) learner.itemset_cache.Insert(itemset);
  // The base follows the constructed itemsets, and an itemset found in both stays in the list
  // twice.
  starts.insert(starts.end(), base.begin(), base.end());
  return starts;
}

}  // namespace

// Gives back an empty candidate list when nothing was found, and callers have to test for that
// before they read the front. The elapsed time is set in either case.
template <lattice::Edition E>
SearchOutcome<E> SearchRule(SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,
                            const std::shared_ptr<objective::IncrementalGainObjective<E>>& obj,
                            const std::vector<std::vector<int>>& warms) {
  const Clock::time_point start = Clock::now();
  // Has to come before StartsOf, which with exact search sees the warms only through the cache.
  for (const auto& itemset : warms) learner.itemset_cache.Insert(itemset);
  const std::vector<std::vector<int>> starts = StartsOf(learner, dataset, *obj->params, warms);
  const lattice::SearchSettings settings = SearchSettingsOf(learner);
  auto searcher = lattice::MakeSearcher<E>(settings, obj);
  auto walker = lattice::MakeWalker<E>(settings);
  // Seeding comes before the search, so that the branch-and-bound has scores to prune against from
  // its first node. With only_heuristic these seeds are all that the searcher ever sees.
  lattice::Warm(*searcher, dataset, starts);
  SearchOutcome<E> out;
  // Heuristic only: the best warm start is the result.
  out.candidates = learner.settings.only_heuristic
                       ? searcher->Candidates()
                       : lattice::ExecSearch<E>(settings, dataset, *searcher, *walker, true);
  // The clock started on entry, so the time spent on the cache scan and the heuristic counts
  // towards the limit tested below.
  out.elapsed = Clock::now() - start;
  // A search that used its whole time is not proven best: remember what it found.
  if (!out.candidates.empty() && out.elapsed >= learner.settings.time_limit) {
    // Insert sorts a copy, so the candidate's own order is kept. With a limit of 60 s, a search
    // that took 60.2 s is stored and one that ended after 12 s is not.
    for (const auto& c : out.candidates) learner.itemset_cache.Insert(c->solution);
  }
  return out;
}

// Sorting lets rules be compared by their ids in order, as ImproveRule does to see whether a
// search came back with the rule it started from.
template <lattice::Edition E>
model::RulePtr RecordRule(const lattice::Candidate<E>& candidate) {
  std::vector<int> itemset = candidate.solution;
  std::sort(itemset.begin(), itemset.end());
  // Coverage and weights are both read from the dataset of the candidate's node, so they describe
  // the same records; ds stays alive until the rule is made.
  lattice::DatasetPtr<E> ds = candidate.env.ToDataset();
  auto [pos, neg] = lattice::OwnCoverage(ds->parts());
  return model::MakeRule(std::move(itemset), pos, neg, ds->WeightSpan());
}

// The reference points into the candidate's objective, so it must not be used after that objective
// is gone. The main loop reads it while the search outcome is still in scope.
template <lattice::Edition E>
const objective::RuleStatistics<E>& StatsOf(const lattice::Candidate<E>& candidate) {
  // Static because a reference to it is returned; there is one for each edition.
  static const objective::RuleStatistics<E> kNone;
  // The cast gives null both for a candidate without an objective and for an objective of another
  // type, and both get the zeros.
  auto* obj = dynamic_cast<const objective::IncrementalGainObjective<E>*>(candidate.obj.get());
  return obj != nullptr ? obj->stats : kNone;
}

// iter is printed as passed, counting from 0, so the first of 8 rounds shows as 0/8.
void LogNotFound(std::string_view prefix, int iter, int niter, std::chrono::nanoseconds elapsed) {
  base::Logf("---> [{}] iter={}/{}\ttime={}: No candidate found.\n", prefix, iter, Total(niter),
             base::DurationText(elapsed));
}

// Prints the ids in the candidate's own order, since no rule was made from it; LogFound and
// LogReplace print the sorted ids of the rule.
template <lattice::Edition E>
void LogNoImprovement(std::string_view prefix, int iter, int niter,
                      std::chrono::nanoseconds elapsed, const lattice::Candidate<E>& top) {
  base::Logf("---> [{}] iter={}/{}\ttime={}\titemset={}\tscore={}\tNo improvement.\n", prefix, iter,
             Total(niter), base::DurationText(elapsed), base::BracketedIds(top.solution),
             base::FourDecimal(top.score));
}

namespace {

// The fields after the itemsets, shared by LogFound and LogReplace.
template <lattice::Edition E>
std::string FoundTail(const lattice::Candidate<E>& top, const objective::RuleStatistics<E>& stats,
                      const model::RuleSet& ruleset, const model::Rule& rule) {
  using base::FourDecimal;
  // The fields pos and neg differ between the branches: here they are the weights the search
  // counted as newly hit, below they are the rule's own weights, whatever other rules cover.
  if constexpr (E::kLogsSearchStatistics) {
    return fmt::format("score={}\tpos={}\tneg={}\trecur={}\tcomplex={}\tpsum={}\tnsum={}",
                       FourDecimal(top.score), FourDecimal(stats.newly_hit_pos),
                       FourDecimal(stats.newly_hit_neg), FourDecimal(stats.recur_hit_pos),
                       FourDecimal(stats.complexity), FourDecimal(ruleset.pos_weight()),
                       FourDecimal(ruleset.neg_weight()));
  } else {
    // stats is not read in this branch, just as rule is not read in the one above.
    return fmt::format("score={}\tpos={}\tneg={}\tpsum={}\tnsum={}", FourDecimal(top.score),
                       FourDecimal(rule.pos_weight), FourDecimal(rule.neg_weight),
                       FourDecimal(ruleset.pos_weight()), FourDecimal(ruleset.neg_weight()));
  }
}

}  // namespace

// The itemset comes from the rule and the score from the candidate, so both have to belong to the
// same search.
template <lattice::Edition E>
void LogFound(std::string_view prefix, int iter, int niter, std::chrono::nanoseconds elapsed,
              const lattice::Candidate<E>& top, const objective::RuleStatistics<E>& stats,
              const model::RuleSet& ruleset, const model::Rule& rule) {
  base::Logf("---> [{}] iter={}/{}\ttime={}\titemset={}\t{}\n", prefix, iter, Total(niter),
             base::DurationText(elapsed), base::BracketedIds(rule.itemset),
             FoundTail(top, stats, ruleset, rule));
}

void LogRemove(std::string_view prefix, int iter, int niter, std::chrono::nanoseconds elapsed,
               const model::Rule& removed) {
  base::Logf("---> [{}] iter={}/{}\ttime={}\told={}: No candidate found.\n", prefix, iter,
             Total(niter), base::DurationText(elapsed), base::BracketedIds(removed.itemset));
}

// old and new can show the same ids: ImproveRule also logs a search that confirmed the rule it
// had.
template <lattice::Edition E>
void LogReplace(std::string_view prefix, int iter, int niter, std::chrono::nanoseconds elapsed,
                const model::Rule& old, const lattice::Candidate<E>& top,
                const objective::RuleStatistics<E>& stats, const model::RuleSet& ruleset,
                const model::Rule& rule) {
  base::Logf("---> [{}] iter={}/{}\ttime={}\told={}\tnew={}\t{}\n", prefix, iter, Total(niter),
             base::DurationText(elapsed), base::BracketedIds(old.itemset),
             base::BracketedIds(rule.itemset), FoundTail(top, stats, ruleset, rule));
}

// Lists the templates that other files call, whose bodies are only here. LogNotFound and LogRemove
// are plain functions and need no entry; StartsOf and FoundTail are instantiated by their callers.
#define INSTANTIATE(E)                                                                             \
  template SearchOutcome<E> SearchRule(                                                            \
      SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,                           \
      const std::shared_ptr<objective::IncrementalGainObjective<E>>& obj,                          \
      const std::vector<std::vector<int>>& warms);                                                 \
  template model::RulePtr RecordRule(const lattice::Candidate<E>& candidate);                      \
  template const objective::RuleStatistics<E>& StatsOf(const lattice::Candidate<E>& candidate);    \
  template void LogNoImprovement(std::string_view prefix, int iter, int niter,                     \
                                 std::chrono::nanoseconds elapsed,                                 \
                                 const lattice::Candidate<E>& top);                                \
  template void LogFound(std::string_view prefix, int iter, int niter,                             \
                         std::chrono::nanoseconds elapsed, const lattice::Candidate<E>& top,       \
                         const objective::RuleStatistics<E>& stats, const model::RuleSet& ruleset, \
                         const model::Rule& rule);                                                 \
  template void LogReplace(std::string_view prefix, int iter, int niter,                           \
                           std::chrono::nanoseconds elapsed, const model::Rule& old,               \
                           const lattice::Candidate<E>& top,                                       \
                           const objective::RuleStatistics<E>& stats,                              \
                           const model::RuleSet& ruleset, const model::Rule& rule);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace learner
