/*
 * Builds immutable rules and keeps a rule set's two coverage unions, with their weights, in step
 * with its list of rules. Add extends the unions in place, while Replace, and Clean when it has
 * to, compute them again from the rules left. IterateWithContext does not touch the set's own
 * unions: it derives what the other rules cover from cumulative unions taken before the first
 * callback.
 */
#include "model/rule_set.h"

#include <algorithm>
#include <utility>

#include "base/bitmap_ops.h"

namespace model {

namespace {

std::vector<base::BitmapPtr> PosBitsOf(const std::vector<RulePtr>& rules) {
  std::vector<base::BitmapPtr> bits;
  bits.reserve(rules.size());
  for (const RulePtr& r : rules) bits.push_back(r->pos_bits);
  return bits;
}

std::vector<base::BitmapPtr> NegBitsOf(const std::vector<RulePtr>& rules) {
  std::vector<base::BitmapPtr> bits;
  bits.reserve(rules.size());
  for (const RulePtr& r : rules) bits.push_back(r->neg_bits);
  return bits;
}

base::Bitmap UnionOf(const std::vector<base::BitmapPtr>& bits) {
  std::vector<const base::Bitmap*> raw;
  raw.reserve(bits.size());
  // The raw pointers are borrowed from bits, which keeps the bitmaps alive until OrMany returns.
  for (const base::BitmapPtr& b : bits) raw.push_back(b.get());
  return base::Bitmap::OrMany(raw);
}

// The context of rule i from the prefix and suffix unions of the rules' pos_bits (and, when
// the context holds the unions, neg_bits), taken once at the start of a walk.
RuleContextOf<false> ContextAt(const base::Cumulative& pos, size_t i, const Rule& rule,
                               std::span<const float> weights) {
  RuleContextOf<false> ctx;
  ctx.pos_other = base::UnionOfOthers(pos, i);
  // The two parts are disjoint and together make up the rule's positives: a rule on records 1, 2,
  // 3 beside others on 3, 4 shares 3 and has 1, 2 to itself.
  ctx.pos_shared = base::Share(base::And(*rule.pos_bits, *ctx.pos_other));
  ctx.pos_exclusive = base::Share(base::AndNot(*rule.pos_bits, *ctx.pos_other));
  ctx.pos_weight_exclusive = base::WeightedSize(*ctx.pos_exclusive, weights);
  ctx.pos_weight_shared = base::WeightedSize(*ctx.pos_shared, weights);
  return ctx;
}

RuleContextOf<true> ContextAt(const base::Cumulative& pos, const base::Cumulative& neg, size_t i,
                              const Rule& rule, std::span<const float> weights) {
  auto size = [&](const base::BitmapPtr& bits) { return base::WeightedSize(*bits, weights); };
  RuleContextOf<true> ctx;
  ctx.pos_other = base::UnionOfOthers(pos, i);
  ctx.neg_other = base::UnionOfOthers(neg, i);
  // Adding the rule to the others' union gives the whole set's coverage, so the weight with the
  // rule minus the weight without it is what this rule alone contributes.
  ctx.pos_add_r_other = base::Share(base::Or(*ctx.pos_other, *rule.pos_bits));
  ctx.neg_add_r_other = base::Share(base::Or(*ctx.neg_other, *rule.neg_bits));
  ctx.pos_weight_other = size(ctx.pos_other);
  ctx.neg_weight_other = size(ctx.neg_other);
  ctx.pos_weight_other_add_r = size(ctx.pos_add_r_other);
  ctx.neg_weight_other_add_r = size(ctx.neg_add_r_other);
  return ctx;
}

}  // namespace

RulePtr MakeRule(std::vector<int> itemset, base::BitmapPtr pos_bits, base::BitmapPtr neg_bits,
                 std::span<const float> weights) {
  auto rule = std::make_shared<Rule>();
  rule->itemset = std::move(itemset);
  // Both weights are taken before the bitmaps are moved into the rule; the moved-from pointers
  // must not be read.
  rule->pos_weight = base::WeightedSize(*pos_bits, weights);
  rule->neg_weight = base::WeightedSize(*neg_bits, weights);
  rule->pos_bits = std::move(pos_bits);
  rule->neg_bits = std::move(neg_bits);
  return rule;
}

const RulePtr& DummyRule() {
  // Built once, on first use, and shared from then on. Recognition by identity depends on this:
  // another MakeRule call with the same arguments gives a rule that is not the dummy.
  static const RulePtr dummy = MakeRule({}, base::MakeEmptyBitmap(), base::MakeEmptyBitmap(), {});
  return dummy;
}

RuleSet MakeRuleSet(lattice::RecordWeights weights) {
  RuleSet set;
  set.weight_of_bits_ = std::move(weights);
  return set;
}

std::span<const float> RuleSet::WeightSpan() const { return weight_of_bits_.span(); }

// Weighs the unions rather than adding up the rules' weights, so a record under several rules
// counts once: with unit weights, rules on records 1, 2 and 2, 3 give 3, not 4.
void RuleSet::UpdateWeights() {
  pos_weight_ = base::WeightedSize(pos_bits_, WeightSpan());
  neg_weight_ = base::WeightedSize(neg_bits_, WeightSpan());
}

void RuleSet::Add(RulePtr rule) {
  // The coverage is read before the rule is moved into the list.
  pos_bits_.OrInPlace(*rule->pos_bits);
  neg_bits_.OrInPlace(*rule->neg_bits);
  rules_.push_back(std::move(rule));
  UpdateWeights();
}

void RuleSet::Replace(int i, RulePtr rule) {
  rules_[i] = std::move(rule);
  // A union does not tell which rule set a bit, so the old rule's records cannot be taken out of
  // it; both unions are made anew.
  RebuildUnions();
}

// A union does not depend on order, so bitmaps and weights stay valid as long as the rules are the
// same.
void RuleSet::Reorder(std::vector<RulePtr> order) { rules_ = std::move(order); }

void RuleSet::RebuildUnions() {
  pos_bits_ = UnionOf(PosBitsOf(rules_));
  neg_bits_ = UnionOf(NegBitsOf(rules_));
  UpdateWeights();
}

bool RuleSet::Clean() {
  bool dropped_negatives = false;
  auto kept = std::remove_if(rules_.begin(), rules_.end(), [&](const RulePtr& r) {
    bool drop = r == DummyRule() || r->pos_bits->IsEmpty();
    // Noted while the rule is still intact: after remove_if the entries from kept on have
    // unspecified values and can no longer be asked.
    dropped_negatives = dropped_negatives || (drop && !r->neg_bits->IsEmpty());
    return drop;
  });
  // Must be read before the erase, which invalidates kept.
  bool any = kept != rules_.end();
  rules_.erase(kept, rules_.end());
  if (dropped_negatives) RebuildUnions();
  return any;
}

template <lattice::Edition E>
bool RuleSet::IterateWithContext(const ContextFunc<E>& f) const {
  // Taken once for the whole walk, so that each rule's context does not need a fresh union over
  // all the others.
  const base::Cumulative pos = base::BidirectionalCumulativeOr(PosBitsOf(rules_));
  // Stays empty for an edition whose context does not hold the unions; only the first branch below
  // reads it.
  base::Cumulative neg;
  if constexpr (E::kRuleContextHoldsUnions) neg = base::BidirectionalCumulativeOr(NegBitsOf(rules_));
  const size_t n = rules_.size();
  // The callback may change this set; a copy keeps the visited rule alive through the call,
  // and the bound guards against a set that shrank.
  for (size_t i = 0; i < n && i < rules_.size(); ++i) {
    RulePtr rule = rules_[i];
    RuleContext<E> ctx;
    if constexpr (E::kRuleContextHoldsUnions) {
      ctx = ContextAt(pos, neg, i, *rule, WeightSpan());
    } else {
      ctx = ContextAt(pos, i, *rule, WeightSpan());
    }
    if (f(static_cast<int>(i), rule, ctx)) return true;
  }
  return false;
}

#define INSTANTIATE(E) template bool RuleSet::IterateWithContext<E>(const ContextFunc<E>& f) const;
// The template's body is in this source file, so each edition used elsewhere needs its
// instantiation here to link.
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace model
