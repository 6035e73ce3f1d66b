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

namespace ruleset {

namespace {

using base::FourDecimal;

template <lattice::Edition E>
lattice::DatasetPtr<E> RootOf(const SharedTable& t, lattice::RecordWeights weights) {
  if (t.some_pos == nullptr) {
    return lattice::NewRootDataset<E>(t.pos, t.neg, t.ids, t.num_pos, t.num_neg, weights);
  }
  return lattice::NewRootDatasetOver<E>(t.pos, t.neg, t.ids, t.some_pos, t.some_neg, weights);
}

// The root conditional dataset, its children ordered by the objective's child score.
template <lattice::Edition E>
lattice::DatasetPtr<E> BuildRoot(const SubmodularLearner& learner,
                                 const lattice::DatasetPtr<E>& records,
                                 const ObjParams<E>& params) {
  lattice::DatasetCondition<E> cond{
      .child_score = NewIncGainObjective(learner, params)->ChildScoreFunc(),
      .parallelism = learner.parallelism};
  return records->Conditioned(&cond);
}

template <lattice::Edition E>
void LogF1AfterDistortedGreedy(const lattice::Dataset<E>& root, const RuleSet& ruleset) {
  const double pw = ruleset.pos_weight, nw = ruleset.neg_weight;
  const double f1 = (pw + pw) / ((root.sum_weights().pos + pw) + nw);
  base::Logf(
      base::LogLevel::kStage,
      "RuleSet F1 score={} after distorted greedy, ruleset.PosWeight={}, ruleset.NegWeight={}\n",
      FourDecimal(f1), FourDecimal(pw), FourDecimal(nw));
}

}  // namespace

SharedTable ShareTable(data::BinaryDataset& bds) {
  SharedTable t{{}, {}, {}, bds.num_pos, bds.num_neg, nullptr, nullptr};
  for (data::BinaryFeature& f : bds.features) {
    f.pos.RunOptimize();
    f.neg.RunOptimize();
    t.pos.push_back(base::Share(std::move(f.pos)));
    t.neg.push_back(base::Share(std::move(f.neg)));
    t.ids.push_back(f.id);
  }
  return t;
}

SharedTable Restricted(const SharedTable& table, base::BitmapPtr pos, base::BitmapPtr neg) {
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
  const auto numPos = std::ranges::lower_bound(records, static_cast<uint32_t>(table.num_pos));
  SharedTable t{{},
                {},
                table.ids,
                static_cast<int>(numPos - records.begin()),
                static_cast<int>(records.end() - numPos),
                nullptr,
                nullptr};
  for (size_t k = 0; k < table.ids.size(); ++k) {
    t.pos.push_back(base::Share(Renumbered(*table.pos[k], kept, records)));
    t.neg.push_back(base::Share(Renumbered(*table.neg[k], kept, records)));
  }
  return t;
}

SharedTable FirstFeatures(const SharedTable& table, size_t n) {
  SharedTable t = table;
  t.pos.resize(n);
  t.neg.resize(n);
  t.ids.resize(n);
  return t;
}

template <lattice::Edition E>
lattice::DatasetPtr<E> RawRoot(data::BinaryDataset& bds) {
  return RootOf<E>(ShareTable(bds), bds.weights);
}

template <lattice::Edition E>
absl::StatusOr<RuleSet> Fit(SubmodularLearner& learner, data::BinaryDataset& bds,
                            const ObjParams<E>* given) {
  return FitShared<E>(learner, ShareTable(bds), bds.weights, given);
}

template <lattice::Edition E>
absl::StatusOr<RuleSet> FitShared(SubmodularLearner& learner, const SharedTable& table,
                                  lattice::RecordWeights weights, const ObjParams<E>* given) {
  const lattice::DatasetPtr<E> records = RootOf<E>(table, std::move(weights));
  // Weights, not row counts: a row that weighs 3 stands for 3 records.
  const double posWeight = records->sum_weights().pos, negWeight = records->sum_weights().neg;
  base::Logf(base::LogLevel::kStage, "Dataset: #pos={} #neg={} #feature={}\n",
             FourDecimal(posWeight), FourDecimal(negWeight), table.ids.size());
  const ObjParams<E> params =
      given != nullptr ? *given : SuggestParams<E>(learner, posWeight, negWeight);
  base::Logf(base::LogLevel::kStage,
             "Parameters: beta_pos={} beta_neg={} beta_div={} beta_cpx={}\n",
             FourDecimal(params.beta_pos), FourDecimal(params.beta_neg),
             FourDecimal(params.beta_diverse), FourDecimal(params.beta_complex));
  const int cpus = base::LogicalCpus();
  if (learner.parallelism == 0) learner.parallelism = cpus;
  base::Logf(base::LogLevel::kStage, "Available #CPU = {}; parallelism = {}.\n", cpus,
             learner.parallelism);

  lattice::DatasetPtr<E> root = BuildRoot(learner, records, params);
  // Without positive weight there is nothing to cover, and the suggested parameters are
  // undefined (among them a zero complexity penalty, which the heuristic construction
  // rejects): learn no rule.
  if (given == nullptr && !(posWeight > 0)) return NewRuleSet(root->weights());
  if (learner.cache_warming) FillCache(learner, root, params, *root->parts().pos, 100);

  absl::StatusOr<RuleSet> grown = DistortedGreedy(learner, root, params);
  if (!grown.ok()) return grown.status();
  RuleSet& ruleset = *grown;
  if constexpr (E::kLogsF1AfterDistortedGreedy) LogF1AfterDistortedGreedy(*root, ruleset);
  if (absl::Status s = Greedy(learner, root, params, ruleset); !s.ok()) return s;
  if (!learner.local_search_off) {
    if (absl::Status s = LocalSearch(learner, root, params, ruleset); !s.ok()) return s;
  }

  const double objval = params.EvalRuleSet(ruleset);
  base::Logf(base::LogLevel::kStage, "---> [MainLoopEnd] obj={}\n", FourDecimal(objval));
  absl::StatusOr<RuleSet> result = PostRefine(learner, root, params, std::move(ruleset), objval);
  if (result.ok()) SortRulesByGain(*result, params, true);
  return result;
}

#define INSTANTIATE(E)                                                                             \
  template lattice::DatasetPtr<E> RawRoot(data::BinaryDataset& bds);                               \
  template absl::StatusOr<RuleSet> Fit(SubmodularLearner& learner, data::BinaryDataset& bds,       \
                                       const ObjParams<E>* params);                                \
  template absl::StatusOr<RuleSet> FitShared(SubmodularLearner& learner, const SharedTable& table, \
                                             lattice::RecordWeights weights,                       \
                                             const ObjParams<E>* params);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace ruleset
