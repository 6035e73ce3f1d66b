// Rules and rule sets: the learnt model, a disjunction of rules, each a conjunction of
// feature ids (an itemset). A record is predicted positive when it carries every feature
// of at least one rule.
//
// A Rule is immutable once built and shared as RulePtr between the rule set, the logs and
// the post-processing pool, so any thread may read it. A RuleSet is used by one thread at
// a time (REQUIRES: external synchronization); it owns its two union bitmaps and unites
// them in place when a rule is added.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/bitmap.h"
#include "lattice/conditional_dataset.h"

namespace model {

struct Rule {
  std::vector<int> itemset;  // ascending when made by the learner
  // Every positive (negative) record that carries the whole itemset, whether or not other
  // rules cover it. Never null.
  base::BitmapPtr pos_bits;
  base::BitmapPtr neg_bits;
  double pos_weight = 0;  // weighted size of pos_bits
  double neg_weight = 0;  // weighted size of neg_bits

  double Complexity() const { return static_cast<double>(itemset.size()); }
};

using RulePtr = std::shared_ptr<const Rule>;

// A rule over the given coverage, weighed under `weights` (empty: one per record).
RulePtr MakeRule(std::vector<int> itemset, base::BitmapPtr pos_bits, base::BitmapPtr neg_bits,
                 std::span<const float> weights);

// The placeholder that deletes a rule without shifting the others: an empty itemset, two
// empty bitmaps, weights 0. It is recognised by identity (`rule == DummyRule()`), never by
// content: a real rule may cover nothing too.
const RulePtr& DummyRule();

// What IterateWithContext hands the callback about one rule and all the others: when the
// objective reads the rule set's unions (E::kRuleContextHoldsUnions), the other rules'
// unions without and with this rule; otherwise how this rule's positives split between
// those only it covers and those another rule covers too.
template <bool kHoldsUnions>
struct RuleContextOf;

template <>
struct RuleContextOf<false> {
  base::BitmapPtr pos_other;      // union of the other rules' pos_bits
  base::BitmapPtr pos_exclusive;  // this rule's positives that no other rule covers
  base::BitmapPtr pos_shared;     // this rule's positives that another rule covers too
  double pos_weight_exclusive = 0;
  double pos_weight_shared = 0;
};

template <>
struct RuleContextOf<true> {
  base::BitmapPtr pos_other;        // union of the other rules' pos_bits
  base::BitmapPtr neg_other;        // union of the other rules' neg_bits
  base::BitmapPtr pos_add_r_other;  // pos_other with this rule's pos_bits added
  base::BitmapPtr neg_add_r_other;  // neg_other with this rule's neg_bits added
  double pos_weight_other = 0;
  double neg_weight_other = 0;
  double pos_weight_other_add_r = 0;
  double neg_weight_other_add_r = 0;
};

template <lattice::Edition E>
using RuleContext = RuleContextOf<E::kRuleContextHoldsUnions>;

// The rules of a classifier with the union of their coverage, kept in step: every change
// goes through Add, Replace, Clean or Reorder, so the unions and their weights always
// describe the rules.
class RuleSet {
 public:
  // The rules in their current order; positions matter (output order, Replace, the walk).
  const std::vector<RulePtr>& rules() const { return rules_; }
  const base::Bitmap& pos_bits() const { return pos_bits_; }  // union of the rules' pos_bits
  const base::Bitmap& neg_bits() const { return neg_bits_; }  // union of the rules' neg_bits
  double pos_weight() const { return pos_weight_; }           // weighted size of pos_bits
  double neg_weight() const { return neg_weight_; }           // weighted size of neg_bits
  // The record weights of both weighted sizes, shared with the dataset.
  const lattice::RecordWeights& weight_of_bits() const { return weight_of_bits_; }

  // Entries of rules(), placeholders included.
  int size() const { return static_cast<int>(rules_.size()); }

  // Appends the rule and unites its coverage into the set's bitmaps in place.
  void Add(RulePtr rule);

  // Puts the rule at position i and rebuilds both unions from all rules. Replacing with
  // DummyRule() removes a rule's coverage while every other rule keeps its position.
  void Replace(int i, RulePtr rule);

  // Puts the same rules in another order. REQUIRES: order is a permutation of rules().
  void Reorder(std::vector<RulePtr> order);

  // Drops the DummyRule() entries and the rules that cover no positive, keeping the order
  // of the rest; true when anything was dropped. The unions and weights are left as they
  // are, as the dropped entries added no positives to them, unless a dropped rule covered
  // negatives: then both unions are rebuilt so that neg_bits stays the rules' union.
  bool Clean();

  // f(i, rule, context) for each position i in order until f returns true; returns true
  // when f stopped the walk, false when every rule was visited. The contexts describe the
  // rules as they were when the walk began, so a callback that replaces its own rule with
  // one of different coverage must stop the walk. The rule handed to f stays alive for
  // the whole call even if f replaces it.
  template <lattice::Edition E>
  using ContextFunc = std::function<bool(int i, const RulePtr& rule, const RuleContext<E>& ctx)>;
  template <lattice::Edition E>
  bool IterateWithContext(const ContextFunc<E>& f) const;

  // The record weights as a span (empty: one per record).
  std::span<const float> WeightSpan() const;

 private:
  friend RuleSet MakeRuleSet(lattice::RecordWeights weights);

  // Both unions from all rules in one multi-way union each, then UpdateWeights.
  void RebuildUnions();
  void UpdateWeights();

  std::vector<RulePtr> rules_;
  base::Bitmap pos_bits_;
  base::Bitmap neg_bits_;
  double pos_weight_ = 0;
  double neg_weight_ = 0;
  lattice::RecordWeights weight_of_bits_;
};

// A rule set with no rules, empty unions, weights 0 and the given record weights.
RuleSet MakeRuleSet(lattice::RecordWeights weights);

}  // namespace model
