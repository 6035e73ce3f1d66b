/*
 * Answers a driver's requests on one shard and values the summed answers. The shard side (Propose,
 * Count, Patterns, Describe) turns itemsets into record bitmaps through CoverOf and gives back
 * candidates with gains, or sums of weights. The driver side (GlobalGain, GainAmongOthers,
 * ModelOf) reads no records: it hands summed weights to the edition's own formulas. Counts,
 * Pattern and Description link the two, since their weights add up across shards.
 */
#include "cluster/shard_requests.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "heuristic/construction.h"
#include "lattice/search_executors.h"
#include "learner/main_loop.h"
#include "model/ranking.h"
#include "model/rule_set.h"
#include "objective/incremental_gain.h"

namespace cluster {

namespace {

using Clock = std::chrono::steady_clock;

// No shard keeps more candidates than this for a threshold: a threshold that so many reach
// is met by the bound's failure instead (the step is then reported as not certified).
constexpr int kMostKept = 1 << 16;

base::Bitmap AllPositives(const Shard& shard) {
  return base::Bitmap::Range(0, shard.table.num_pos);
}
base::Bitmap AllNegatives(const Shard& shard) {
  return base::Bitmap::Range(shard.table.num_pos, shard.num_records());
}

// The records of each class that hold every feature of the itemset.
std::pair<base::Bitmap, base::Bitmap> CoverOf(const Shard& shard, const Itemset& itemset) {
  // The empty itemset asks nothing of a record, so it covers them all; counted against a rule set,
  // its pox and nex are the weights that set covers. Handling it here also keeps AndMany from
  // getting an empty list.
  if (itemset.empty()) return {AllPositives(shard), AllNegatives(shard)};
  std::vector<const base::Bitmap*> pos, neg;
  for (int id : itemset) {
    // An id outside the shard's table throws here rather than reading past the end.
    pos.push_back(shard.table.pos.at(id).get());
    neg.push_back(shard.table.neg.at(id).get());
  }
  return {base::Bitmap::AndMany(pos), base::Bitmap::AndMany(neg)};
}

// The records the rules cover together, by class.
std::pair<base::Bitmap, base::Bitmap> CoveredBy(const Shard& shard,
                                                const std::vector<Itemset>& rules) {
  std::vector<base::Bitmap> pos, neg;
  for (const Itemset& rule : rules) {
    auto [p, n] = CoverOf(shard, rule);
    pos.push_back(std::move(p));
    neg.push_back(std::move(n));
  }
  const auto union_of = [](const std::vector<base::Bitmap>& bitmaps) {
    std::vector<const base::Bitmap*> pointers;
    for (const base::Bitmap& b : bitmaps) pointers.push_back(&b);
    return base::Bitmap::OrMany(pointers);
  };
  return {union_of(pos), union_of(neg)};
}

// Ids of a shard's table are the encoding's feature ids.
Itemset Ascending(const lattice::ItemsetSolution& solution) {
  Itemset itemset(solution.begin(), solution.end());
  std::sort(itemset.begin(), itemset.end());
  return itemset;
}

// The candidates of one search that keeps `keep` of them, best first, and whether the
// search was exact and ran to its end.
template <lattice::Edition E>
std::pair<std::vector<lattice::CandidatePtr<E>>, bool> SearchKeeping(
    learner::SubmodularLearner& learner, const lattice::DatasetPtr<E>& rest,
    const std::shared_ptr<objective::IncrementalGainObjective<E>>& obj,
    const std::vector<Itemset>& starts, int keep) {
  // Taken before the warm start, so that the time spent on the seeds counts towards the limit as
  // well.
  const Clock::time_point start = Clock::now();
  const lattice::SearchSettings settings = learner::SearchSettingsOf(learner);
  auto searcher = lattice::MakeSearcher<E>(settings, obj, keep);
  lattice::Warm(*searcher, rest, starts);
  // The heuristic may miss candidates, so its result is never proven, however quickly it ended.
  if (learner.settings.only_heuristic) return {searcher->Candidates(), false};
  auto walker = lattice::MakeWalker<E>(settings);
  std::vector<lattice::CandidatePtr<E>> found =
      lattice::ExecSearch<E>(settings, rest, *searcher, *walker, true);
  const std::chrono::nanoseconds elapsed = Clock::now() - start;
  // A limit of zero means no limit. A search that ends just as the limit is reached counts as
  // timed out, which can lose a proof but cannot claim a false one.
  const bool timed_out = settings.time_limit.count() > 0 && elapsed >= settings.time_limit;
  const bool proven = !timed_out && !settings.pruned && settings.walk != lattice::Walk::kBeam &&
                      !learner::Interrupted(learner);
  return {std::move(found), proven};
}

}  // namespace

template <lattice::Edition E>
Proposal Propose(const Shard& shard, learner::SubmodularLearner& learner,
                 const ProposeRequest<E>& request) {
  auto obj = learner::MakeIncrementalGainObjective(learner, request.params);
  const auto [pos, neg] = CoveredBy(shard, request.rules);
  lattice::DatasetPtr<E> rest =
      learner::Remaining(learner, train::RootOf<E>(shard.table, shard.weights), pos, neg, *obj);
  std::vector<Itemset> starts = request.warms;
  if (learner.settings.pre_heuristic || learner.settings.only_heuristic) {
    std::vector<Itemset> built = heuristic::ConstructRule(learner::HeuristicSettingsOf(learner),
                                                          rest, request.params, request.warms);
    // The constructed rules go ahead of the driver's warms, which ConstructRule has also been
    // given.
    starts.insert(starts.begin(), built.begin(), built.end());
  }
  // At least one place is needed: with keep at 0 an empty result would count as full, and
  // found.back() below would read from an empty vector.
  int keep = std::max(1, request.keep);
  std::vector<lattice::CandidatePtr<E>> found;
  bool proven = false;
  for (;;) {
    // Each pass is a whole new search with its own searcher; only the objective, the remaining
    // data and the starts carry over.
    std::tie(found, proven) = SearchKeeping(learner, rest, obj, starts, keep);
    const bool full = static_cast<int>(found.size()) >= keep;
    // A candidate that beats the driver's best must exceed the threshold on some shard.
    if (!request.threshold || !proven || !full || found.back()->score <= *request.threshold ||
        keep >= kMostKept) {
      break;
    }
    keep *= 2;
  }
  Proposal out;
  const bool full = static_cast<int>(found.size()) >= keep;
  // A candidate met but not kept gains at most the last kept one; one never met covers no
  // record of this shard, so it gains at most 0 here (it still pays its share of length).
  out.bound = full ? std::max(found.back()->score, 0.0) : 0.0;
  // With a threshold, a finished search is not enough: the bound must also have come down to it.
  // As the bound is never below 0, a negative threshold always leaves the proposal unproven.
  out.proven = proven && (!request.threshold || out.bound <= *request.threshold);
  for (const auto& c : found) {
    // Scores descend, so the first one short of the threshold ends the list. One equal to it is
    // still returned.
    if (request.threshold && c->score < *request.threshold) break;
    out.itemsets.push_back(Ascending(c->solution));
    out.gains.push_back(c->score);
  }
  return out;
}

// Splits each itemset's cover by whether the rules already cover the record, so pos + pox and neg
// + nex are its whole weights. With unit weights, rules covering positives 0 and 1 and an itemset
// covering 1 and 2 give pos 1 (record 2) and pox 1 (record 1). Answers come in the order of the
// itemsets, which lets a driver add shards up by position.
std::vector<Counts> Count(const Shard& shard, const std::vector<Itemset>& rules,
                          const std::vector<Itemset>& itemsets) {
  const auto [covered_pos, covered_neg] = CoveredBy(shard, rules);
  std::vector<Counts> counts;
  counts.reserve(itemsets.size());
  for (const Itemset& itemset : itemsets) {
    const auto [pos, neg] = CoverOf(shard, itemset);
    counts.push_back({.pos = shard.weights.SizeOf(base::AndNot(pos, covered_pos)),
                      .neg = shard.weights.SizeOf(base::AndNot(neg, covered_neg)),
                      .pox = shard.weights.SizeOf(base::And(pos, covered_pos)),
                      .nex = shard.weights.SizeOf(base::And(neg, covered_neg))});
  }
  return counts;
}

// Inverts the pool's covers into one list of pool indices per record, then groups equal lists. If
// itemset 0 covers records 0 and 1 and itemset 1 covers record 1, record 0 has the list {0},
// record 1 has {0, 1}, and a record 2 in neither goes under the empty list, so every record is
// weighed in exactly one pattern.
std::vector<Pattern> Patterns(const Shard& shard, const std::vector<Itemset>& pool) {
  // Pool indices are visited in increasing order, so each record's list comes out ascending.
  std::vector<std::vector<int>> of_record(shard.num_records());
  for (size_t i = 0; i < pool.size(); ++i) {
    const auto [pos, neg] = CoverOf(shard, pool[i]);
    for (const base::Bitmap* cover : {&pos, &neg}) {
      for (uint32_t record : cover->ToVector()) of_record[record].push_back(static_cast<int>(i));
    }
  }
  std::map<std::vector<int>, Pattern> by_members;
  for (int64_t record = 0; record < shard.num_records(); ++record) {
    // The first record of a list creates its pattern with both weights at 0. Records are visited
    // by id, which fixes the order of the additions and so the rounding of the sums.
    Pattern& pattern = by_members[of_record[record]];
    (record < shard.table.num_pos ? pattern.pos : pattern.neg) += shard.weights.Of(record);
  }
  return PatternsByMembers(std::move(by_members));
}

std::vector<Pattern> PatternsByMembers(std::map<std::vector<int>, Pattern> by_members) {
  std::vector<Pattern> out;
  out.reserve(by_members.size());
  for (auto& [members, pattern] : by_members) {
    // A map's keys are const, so the members are copied while the rest of the pattern is moved.
    pattern.members = members;
    out.push_back(std::move(pattern));
  }
  return out;
}

// Maps the four counts onto the arguments that the edition's RuleGain expects, which differ with
// what its lattice nodes hold. Both parameter arguments are the same object, as an edition takes
// its objective's weights and the rest from it.
template <lattice::Edition E>
double GlobalGain(const objective::ObjectiveParams<E>& params, const Counts& c, int length,
                  double covered_pos, double covered_neg) {
  // With 10 positives covered by the rules and c.pos 3, the formula gets 13 with the rule and 10
  // without. The pox weight is not added, being part of the 10 already.
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    // The lattice's classes then hold the rule set's coverage with the rule's and without.
    return E::RuleGain(params, params, covered_pos + c.pos, covered_neg + c.neg, covered_pos,
                       covered_neg, length);
  } else if constexpr (E::kExcludesCoveredNegatives) {
    return E::RuleGain(params, params, c.pos, c.neg, c.pox, c.nex, length);
  } else {
    // Covered negatives stay in the remaining data: a rule pays for every negative it covers,
    // and the lattice's Nex class is empty.
    return E::RuleGain(params, params, c.pos, c.neg + c.nex, c.pox, 0.0, length);
  }
}

// Rebuilds from sums the rule and the context that RuleGainAmongOthers takes. The ids are unknown
// here, so the itemset is filled with zeros and only its length means anything; the rule's own
// weights are its whole cover, shared records included.
template <lattice::Edition E>
double GainAmongOthers(const objective::ObjectiveParams<E>& params, const Counts& c,
                       double others_pos, double others_neg, int length) {
  const model::Rule rule{
      .itemset = Itemset(length), .pos_weight = c.pos + c.pox, .neg_weight = c.neg + c.nex};
  model::RuleContext<E> context;
  if constexpr (E::kRuleContextHoldsUnions) {
    context.pos_weight_other = others_pos;
    context.neg_weight_other = others_neg;
    context.pos_weight_other_add_r = others_pos + c.pos;
    context.neg_weight_other_add_r = others_neg + c.neg;
  } else {
    context.pos_weight_exclusive = c.pos;
    context.pos_weight_shared = c.pox;
  }
  return E::RuleGainAmongOthers(params, params, context, rule);
}

// The rules are loaded into a RuleSet first, because the confusion matrix is that of the set as a
// whole. The entries of out.rules must also exist before CountNearRecords, which is handed them to
// complete. They stay in the order of the rules given, so descriptions of several shards match by
// position.
Description Describe(const Shard& shard, const std::vector<Itemset>& rules) {
  model::RuleSet set = model::MakeRuleSet(shard.weights);
  Description out;
  for (const Itemset& itemset : rules) {
    auto [pos, neg] = CoverOf(shard, itemset);
    model::RulePtr rule = model::MakeRule(itemset, base::Share(std::move(pos)),
                                          base::Share(std::move(neg)), shard.weights.span());
    out.rules.push_back(
        {.items = itemset, .pos_weight = rule->pos_weight, .neg_weight = rule->neg_weight});
    set.Add(rule);
  }
  // The scoring functions read only the records' weights of the dataset.
  data::BinaryDataset weights_only;
  weights_only.weights = shard.weights;
  out.training = model::ConfusionOn(set, shard.table.pos, shard.table.neg, AllPositives(shard),
                                    AllNegatives(shard), weights_only);
  model::CountNearRecords(shard.table.pos, shard.table.neg, AllPositives(shard),
                          AllNegatives(shard), weights_only, &out.rules);
  return out;
}

namespace {

// A rule set as the objective's RuleSetValue reads it, from summed weights.
struct SummedRule {
  double pos_weight = 0;
  double neg_weight = 0;
  double length = 0;
  double Complexity() const { return length; }
};
// Holds pointers to rules owned elsewhere, so it must not outlive them. The covered weights are
// given separately because rules overlap: two rules of 3 and 4 positives that share 2 cover 5,
// which their own weights cannot tell.
struct SummedRuleSet {
  std::vector<const SummedRule*> list;
  double pos = 0;
  double neg = 0;
  const std::vector<const SummedRule*>& rules() const { return list; }
  double pos_weight() const { return pos; }
  double neg_weight() const { return neg; }
};

// The set's covered weights are the confusion matrix's true and false positives, the weights of
// the records that at least one rule covers.
template <lattice::Edition E>
double ValueOf(const Description& summed, const objective::ObjectiveParams<E>& params) {
  std::vector<SummedRule> rules;
  for (const model::SavedRule& r : summed.rules) {
    rules.push_back({r.pos_weight, r.neg_weight, static_cast<double>(r.items.size())});
  }
  SummedRuleSet set{.pos = summed.training.true_pos, .neg = summed.training.false_pos};
  // Pointers are taken only once the vector is complete, since a push_back that grows it would
  // leave earlier ones dangling.
  for (const SummedRule& r : rules) set.list.push_back(&r);
  return E::RuleSetValue(params, params, set);
}

}  // namespace

// Both values are computed from the same sums and differ only through the parameters.
template <lattice::Edition E>
model::SavedModel ModelOf(std::string program,
                          std::vector<std::pair<std::string, std::string>> options,
                          data::Encoding encoding, const Description& summed,
                          const objective::ObjectiveParams<E>& printed,
                          const objective::ObjectiveParams<E>& learnt) {
  return model::SavedModel{
      std::move(program),       std::move(options),      std::move(encoding), summed.rules,
      ValueOf(summed, printed), ValueOf(summed, learnt), summed.training,     std::nullopt};
}

// The templates' bodies are in this source file, so other sources can link only to what is
// instantiated here: a new public template, or a changed signature, needs its line in this macro.
// The helpers in the unnamed namespaces are instantiated through their callers.
#define INSTANTIATE(E)                                                                          \
  template Proposal Propose(const Shard& shard, learner::SubmodularLearner& learner,            \
                            const ProposeRequest<E>& request);                                  \
  template double GlobalGain(const objective::ObjectiveParams<E>& params, const Counts& counts,  \
                             int length, double covered_pos, double covered_neg);              \
  template double GainAmongOthers(const objective::ObjectiveParams<E>& params,                  \
                                  const Counts& counts, double others_pos, double others_neg,   \
                                  int length);                                                  \
  template model::SavedModel ModelOf(                                                           \
      std::string program, std::vector<std::pair<std::string, std::string>> options,            \
      data::Encoding encoding, const Description& summed,                                       \
      const objective::ObjectiveParams<E>& printed, const objective::ObjectiveParams<E>& learnt);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace cluster
