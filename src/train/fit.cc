/*
 * Turns per-feature bitmaps into a root dataset and runs the learning stages over it. ShareTable
 * moves the bitmaps of a loaded table into shared pointers; the other table functions derive
 * narrower tables from that one, and RootOf makes a dataset of whichever table results. Fit is
 * FitShared on a freshly shared table. Within FitShared one rule set passes through the stages:
 * distorted greedy creates it, greedy and local search change it in place, and refinement consumes
 * it and returns the final one.
 */
#include "train/fit.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "lattice/conditional_dataset.h"
#include "learner/main_loop.h"
#include "learner/sampling.h"
#include "objective/incremental_gain.h"
#include "post/refine.h"

namespace train {

namespace {

using base::FourDecimal;

// The root conditional dataset, its children ordered by the objective's child score.
template <lattice::Edition E>
lattice::DatasetPtr<E> BuildRoot(const learner::SubmodularLearner& learner,
                                 const lattice::DatasetPtr<E>& records,
                                 const objective::ObjectiveParams<E>& params) {
  lattice::DatasetCondition<E> cond{
      .child_score = learner::MakeIncrementalGainObjective(learner, params)->ChildScoreFunc(),
      .parallelism = learner.settings.parallelism};
  return records->Conditioned(&cond);
}

template <lattice::Edition E>
void LogF1AfterDistortedGreedy(const lattice::Dataset<E>& root, const model::RuleSet& ruleset) {
  const double pw = ruleset.pos_weight(), nw = ruleset.neg_weight();
  // F1 as 2TP / (P + TP + FP), in weights. With 10 of positive weight in the root, 8 of it covered
  // and 2 of negative weight covered, this is 16 / (10 + 8 + 2) = 0.8.
  const double f1 = (pw + pw) / ((root.sum_weights().pos + pw) + nw);
  base::Logf(
      base::LogLevel::kStage,
      "RuleSet F1 score={} after distorted greedy, ruleset.PosWeight={}, ruleset.NegWeight={}\n",
      FourDecimal(f1), FourDecimal(pw), FourDecimal(nw));
}

}  // namespace

SharedTable ShareTable(data::BinaryDataset& bds) {
  // The two null record sets mean every record, which makes RootOf take the whole-table branch.
  SharedTable t{{}, {}, {}, bds.num_pos, bds.num_neg, nullptr, nullptr};
  for (data::BinaryFeature& f : bds.features) {
    // Compressed while this call still owns the bitmaps, since several threads may read them once
    // they are shared. The moves below empty bds of them, so a table can be shared this way only
    // once.
    f.pos.RunOptimize();
    f.neg.RunOptimize();
    t.pos.push_back(base::Share(std::move(f.pos)));
    t.neg.push_back(base::Share(std::move(f.neg)));
    t.ids.push_back(f.id);
  }
  return t;
}

SharedTable Restricted(const SharedTable& table, base::BitmapPtr pos, base::BitmapPtr neg) {
  // The ids keep the whole table's numbering, so the counts stay those of the whole table and the
  // two record sets say which ids take part. They replace the sets of a table that was already
  // restricted, so pos and neg must then lie within those. Neither may be null, as both are
  // dereferenced below.
  SharedTable t{{}, {}, table.ids, table.num_pos, table.num_neg, pos, neg};
  for (size_t k = 0; k < table.ids.size(); ++k) {
    t.pos.push_back(base::Share(And(*table.pos[k], *pos)));
    t.neg.push_back(base::Share(And(*table.neg[k], *neg)));
  }
  return t;
}

namespace {

// The records of bits among the ascending records, each numbered by its place there.
base::Bitmap Renumbered(const base::Bitmap& bits, const base::Bitmap& kept,
                        std::span<const uint32_t> records) {
  // Intersecting with kept guarantees that each id occurs in records; without it the search below
  // could run past the end. Both lists ascend, so place only moves forward and one pass is enough.
  // With records {2, 5, 9} and bits {5, 7, 9}, the 7 drops out and the places are {1, 2}.
  const std::vector<uint32_t> ids = And(bits, kept).ToVector();
  std::vector<uint32_t> places;
  places.reserve(ids.size());
  size_t place = 0;
  for (const uint32_t id : ids) {
    while (records[place] != id) ++place;
    places.push_back(static_cast<uint32_t>(place));
  }
  return base::Bitmap::FromSorted(places);
}

}  // namespace

SharedTable Compacted(const SharedTable& table, std::span<const uint32_t> records) {
  const base::Bitmap kept = base::Bitmap::FromSorted(records);
  // Positives have the ids below num_pos, so the first record at or above it splits the list. With
  // num_pos 6 and records {2, 5, 9} there are 2 positives and 1 negative. This search needs
  // ascending records.
  const auto num_pos = std::ranges::lower_bound(records, static_cast<uint32_t>(table.num_pos));
  SharedTable t{{},
                {},
                table.ids,
                static_cast<int>(num_pos - records.begin()),
                static_cast<int>(records.end() - num_pos),
                nullptr,
                nullptr};
  for (size_t k = 0; k < table.ids.size(); ++k) {
    t.pos.push_back(base::Share(Renumbered(*table.pos[k], kept, records)));
    t.neg.push_back(base::Share(Renumbered(*table.neg[k], kept, records)));
  }
  return t;
}

SharedTable FirstFeatures(const SharedTable& table, size_t n) {
  // The copy shares the bitmaps and duplicates only pointers. n must not exceed the number of
  // features, because resize would then append null bitmaps. Cross-validation passes the count of
  // features that are not negated, which relies on those coming first.
  SharedTable t = table;
  t.pos.resize(n);
  t.neg.resize(n);
  t.ids.resize(n);
  return t;
}

template <lattice::Edition E>
lattice::DatasetPtr<E> RootOf(const SharedTable& t, lattice::RecordWeights weights) {
  // Testing some_pos alone suffices because Restricted sets both record sets together.
  if (t.some_pos == nullptr) {
    return lattice::MakeRootDataset<E>(t.pos, t.neg, t.ids, t.num_pos, t.num_neg, weights);
  }
  return lattice::MakeRootDatasetOver<E>(t.pos, t.neg, t.ids, t.some_pos, t.some_neg, weights);
}

template <lattice::Edition E>
lattice::DatasetPtr<E> RawRoot(data::BinaryDataset& bds) {
  return RootOf<E>(ShareTable(bds), bds.weights);
}

template <lattice::Edition E>
absl::StatusOr<model::RuleSet> Fit(learner::SubmodularLearner& learner, data::BinaryDataset& bds,
                                   const objective::ObjectiveParams<E>* given) {
  return FitShared<E>(learner, ShareTable(bds), bds.weights, given);
}

template <lattice::Edition E>
absl::StatusOr<model::RuleSet> FitShared(learner::SubmodularLearner& learner,
                                         const SharedTable& table, lattice::RecordWeights weights,
                                         const objective::ObjectiveParams<E>* given) {
  const lattice::DatasetPtr<E> records = RootOf<E>(table, std::move(weights));
  // Weights, not row counts: a row that weighs 3 stands for 3 records.
  const double pos_weight = records->sum_weights().pos, neg_weight = records->sum_weights().neg;
  base::Logf(base::LogLevel::kStage, "Dataset: #pos={} #neg={} #feature={}\n",
             FourDecimal(pos_weight), FourDecimal(neg_weight), table.ids.size());
  const objective::ObjectiveParams<E> params =
      given != nullptr ? *given : learner::SuggestParams<E>(learner, pos_weight, neg_weight);
  base::Logf(base::LogLevel::kStage,
             "Parameters: beta_pos={} beta_neg={} beta_div={} beta_cpx={}\n",
             FourDecimal(params.beta_pos), FourDecimal(params.beta_neg),
             FourDecimal(params.beta_diverse), FourDecimal(params.beta_complex));
  base::Logf(base::LogLevel::kStage, "Available #CPU = {}; parallelism = {}.\n",
             base::LogicalCpus(), learner.settings.parallelism);

  // Conditioned only now because the child scores depend on the parameters settled above, and
  // before the early return because the empty rule set takes its weights from the root.
  lattice::DatasetPtr<E> root = BuildRoot(learner, records, params);
  // Without positive weight there is nothing to cover, and the suggested parameters are
  // undefined (among them a zero complexity penalty, which the heuristic construction
  // rejects): learn no rule.
  if (given == nullptr && !(pos_weight > 0)) return model::MakeRuleSet(root->weights());
  if (learner.settings.cache_warming)
    learner::FillCache(learner, root, params, *root->parts().pos, 100);
  // The heuristic construction prices every feature it takes at beta_complex; without a
  // price it would take them all. Checked here, once, rather than by every search.
  const bool constructs = learner.settings.only_heuristic || learner.settings.pre_heuristic;
  // With max_num_rules at 0, or with neither heuristic setting on, a zero complexity penalty is
  // accepted and the learning goes on.
  if (constructs && learner.settings.max_num_rules > 0 && params.beta_complex <= 0) {
    return absl::InvalidArgumentError("BetaComplex should be greater than 0.");
  }

  model::RuleSet ruleset = learner::DistortedGreedy(learner, root, params);
  if constexpr (E::kLogsF1AfterDistortedGreedy) LogF1AfterDistortedGreedy(*root, ruleset);
  Greedy(learner, root, params, ruleset);
  if (!learner.settings.local_search_off) LocalSearch(learner, root, params, ruleset);

  // Evaluated while the rule set is still intact: the refinement call moves it away.
  const double objval = params.EvalRuleSet(ruleset);
  base::Logf(base::LogLevel::kStage, "---> [MainLoopEnd] obj={}\n", FourDecimal(objval));
  model::RuleSet result = post::RefineRuleSet(learner, root, params, std::move(ruleset), objval);
  learner::SortRulesByGain(result, params, true);
  return result;
}

// The template bodies live in this source file, so other files, such as the cross-validation, can
// link only against the editions instantiated here. A further public template needs an entry in
// this list.
#define INSTANTIATE(E)                                                                          \
  template lattice::DatasetPtr<E> RootOf(const SharedTable& t, lattice::RecordWeights weights); \
  template lattice::DatasetPtr<E> RawRoot(data::BinaryDataset& bds);                            \
  template absl::StatusOr<model::RuleSet> Fit(learner::SubmodularLearner& learner,              \
                                              data::BinaryDataset& bds,                         \
                                              const objective::ObjectiveParams<E>* params);     \
  template absl::StatusOr<model::RuleSet> FitShared(                                            \
      learner::SubmodularLearner& learner, const SharedTable& table,                            \
      lattice::RecordWeights weights, const objective::ObjectiveParams<E>* params);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace train
