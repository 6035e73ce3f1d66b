// The requests a driver sends to every shard in one step of a learning over partitions,
// and the objective's gain of what they return. Each request carries the rule set so far
// (itemsets of feature ids): a shard keeps no state between requests, so that any copy of it
// (the scheduler may run a task again, elsewhere) gives the same answer.
//
// A step: every shard proposes the best candidates of its own rows (Propose) with the
// bound on what it left out; the driver has every shard count the union (Count), sums the
// counts, which add up over rows, and values them with GlobalGain. When the bounds' sum
// does not exceed the best summed gain, no candidate left out can beat it; otherwise a
// second Propose with a threshold returns every candidate that could.
//
// Run on the caller's thread (the searches join their own threads before returning).
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "cluster/shard.h"
#include "learner/settings.h"
#include "model/model_file.h"
#include "objective/params.h"

namespace cluster {

using Itemset = std::vector<int>;

template <lattice::Edition E>
struct ProposeRequest {
  std::vector<Itemset> rules;  // the rule set whose coverage the candidates add to
  // The step's parameters, distorted as the step is, with this shard's share of the length
  // term: beta_complex divided by the number of shards, so that the shards' gains of a
  // candidate sum to its gain on the whole table.
  objective::ObjectiveParams<E> params;
  int keep = 1;  // the candidates to return, at least
  // When set, every candidate whose gain here reaches it (the shard keeps twice as many until
  // its last kept one falls short); proven then means that none left out exceeds it.
  std::optional<double> threshold;
  std::vector<Itemset> warms;  // itemsets to seed the search with
};

struct Proposal {
  std::vector<Itemset> itemsets;  // best first, each ascending
  std::vector<double> gains;      // on this shard, under the request's parameters
  // No candidate left out gains more on this shard (proven only when `proven`): the last
  // kept gain, or 0 when fewer were kept than asked (every candidate met was kept; one not
  // met covers nothing here).
  double bound = 0;
  // The exact search ran to its end: the bound holds. False after the heuristic alone, a
  // time limit or a pruned walk.
  bool proven = false;
};

// The weights of the records a candidate covers: among those the rule set does not cover
// (pos, neg) and among those it does (pox, nex).
struct Counts {
  double pos = 0;
  double neg = 0;
  double pox = 0;
  double nex = 0;
};

template <lattice::Edition E>
Proposal Propose(const Shard& shard, learner::SubmodularLearner& learner,
                 const ProposeRequest<E>& request);

// The counts of each itemset on the shard, against the rule set `rules`.
std::vector<Counts> Count(const Shard& shard, const std::vector<Itemset>& rules,
                          const std::vector<Itemset>& itemsets);

// The rows of a shard that the same itemsets of a pool cover, and what they weigh by class.
// Any union or overlap of pool itemsets covers a union of patterns, so the patterns of every
// shard, merged, count any choice among the pool exactly in one round trip.
struct Pattern {
  std::vector<int> members;  // indices into the pool, ascending; empty: rows no itemset covers
  double pos = 0;            // summed in record order, in double
  double neg = 0;
};

// The distinct patterns of the shard's records over the pool, ordered by members (a fixed
// order, so that a merge that sums in shard order gives the same bits every run).
std::vector<Pattern> Patterns(const Shard& shard, const std::vector<Itemset>& pool);

// Sums keyed by their members as patterns, in the order of the members.
std::vector<Pattern> PatternsByMembers(std::map<std::vector<int>, Pattern> by_members);

// A rule's gain on the whole table from its summed counts and the weights the rule set
// covers (covered_pos, covered_neg: what the empty itemset counts as pox and nex): the
// objective's own RuleGain.
template <lattice::Edition E>
double GlobalGain(const objective::ObjectiveParams<E>& params, const Counts& counts, int length,
                  double covered_pos, double covered_neg);

// A rule's gain over the other rules of the set (the objective's RuleGainAmongOthers, by
// which the rules are sorted) from its summed counts against the others and the weights the
// others cover together.
template <lattice::Edition E>
double GainAmongOthers(const objective::ObjectiveParams<E>& params, const Counts& counts,
                       double others_pos, double others_neg, int length);

// What a finished rule set does on a shard: each rule's coverage and near counts, as a model
// file records them, and the confusion matrix; all sums over records.
struct Description {
  std::vector<model::SavedRule> rules;
  model::Confusion training;
};
Description Describe(const Shard& shard, const std::vector<Itemset>& rules);

// The model file of a rule set from the shards' descriptions summed: the printed objective
// and the value maximised are the objective's RuleSetValue over the summed weights, under
// the parameters printed and those learnt with (the same where the weights are options).
template <lattice::Edition E>
model::SavedModel ModelOf(std::string program,
                          std::vector<std::pair<std::string, std::string>> options,
                          data::Encoding encoding, const Description& summed,
                          const objective::ObjectiveParams<E>& printed,
                          const objective::ObjectiveParams<E>& learnt);

}  // namespace cluster
