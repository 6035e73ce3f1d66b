#include "model/rule_set.h"

#include <algorithm>
#include <utility>

#include "base/bitmap_ops.h"
#include "base/edition.h"

namespace ruleset {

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
  for (const base::BitmapPtr& b : bits) raw.push_back(b.get());
  return base::Bitmap::OrMany(raw);
}

// Prefix and suffix unions of the rules' coverage, taken once at the start of a walk.
struct WalkUnions {
  bitutil::Cumulative pos;
  bitutil::Cumulative neg;  // F1 edition only
};

RuleContext ContextAt(const WalkUnions& unions, size_t i, const Rule& rule,
                      std::span<const float> weights) {
  auto size = [&](const base::BitmapPtr& bits) { return bitutil::WeightedSize(*bits, weights); };
  RuleContext ctx;
  bitutil::CoverPartition pos = bitutil::SetCoverPartition(unions.pos, i, rule.pos_bits);
  ctx.pos_other = pos.other;
  if constexpr (base::kF1) {
    bitutil::CoverPartition neg = bitutil::SetCoverPartition(unions.neg, i, rule.neg_bits);
    ctx.neg_other = neg.other;
    ctx.pos_add_r_other = pos.other_addr;
    ctx.neg_add_r_other = neg.other_addr;
    ctx.pos_weight_other = size(ctx.pos_other);
    ctx.neg_weight_other = size(ctx.neg_other);
    ctx.pos_weight_other_add_r = size(ctx.pos_add_r_other);
    ctx.neg_weight_other_add_r = size(ctx.neg_add_r_other);
  } else {
    ctx.pos_exclusive = pos.exclusive;
    ctx.pos_shared = pos.shared;
    ctx.pos_weight_exclusive = size(ctx.pos_exclusive);
    ctx.pos_weight_shared = size(ctx.pos_shared);
  }
  return ctx;
}

}  // namespace

RulePtr NewRule(std::vector<int> itemset, base::BitmapPtr posBits, base::BitmapPtr negBits,
                std::span<const float> weights) {
  auto rule = std::make_shared<Rule>();
  rule->itemset = std::move(itemset);
  rule->pos_weight = bitutil::WeightedSize(*posBits, weights);
  rule->neg_weight = bitutil::WeightedSize(*negBits, weights);
  rule->pos_bits = std::move(posBits);
  rule->neg_bits = std::move(negBits);
  return rule;
}

const RulePtr& DummyRule() {
  static const RulePtr dummy = NewRule({}, base::NewEmptyBitmap(), base::NewEmptyBitmap(), {});
  return dummy;
}

RuleSet NewRuleSet(lattice::RecordWeights weights) {
  RuleSet set;
  set.weight_of_bits = std::move(weights);
  return set;
}

std::span<const float> RuleSet::WeightSpan() const {
  if (weight_of_bits == nullptr) return {};
  return *weight_of_bits;
}

void RuleSet::UpdateWeights() {
  pos_weight = bitutil::WeightedSize(pos_bits, WeightSpan());
  neg_weight = bitutil::WeightedSize(neg_bits, WeightSpan());
}

void RuleSet::Add(RulePtr rule) {
  pos_bits.OrInPlace(*rule->pos_bits);
  neg_bits.OrInPlace(*rule->neg_bits);
  rules.push_back(std::move(rule));
  UpdateWeights();
}

void RuleSet::Replace(int i, RulePtr rule) {
  rules[i] = std::move(rule);
  RebuildUnions();
}

void RuleSet::RebuildUnions() {
  pos_bits = UnionOf(PosBitsOf(rules));
  neg_bits = UnionOf(NegBitsOf(rules));
  UpdateWeights();
}

bool RuleSet::Clean() {
  bool droppedNegatives = false;
  auto kept = std::remove_if(rules.begin(), rules.end(), [&](const RulePtr& r) {
    bool drop = r == DummyRule() || r->pos_bits->IsEmpty();
    droppedNegatives = droppedNegatives || (drop && !r->neg_bits->IsEmpty());
    return drop;
  });
  bool any = kept != rules.end();
  rules.erase(kept, rules.end());
  if (droppedNegatives) RebuildUnions();
  return any;
}

bool RuleSet::IterateWithContext(const ContextFunc& f) const {
  WalkUnions unions{.pos = bitutil::BidirectionalCumulativeOr(PosBitsOf(rules))};
  if constexpr (base::kF1) unions.neg = bitutil::BidirectionalCumulativeOr(NegBitsOf(rules));
  const size_t n = rules.size();
  // The callback may change this set; a copy keeps the visited rule alive through the call,
  // and the bound guards against a set that shrank.
  for (size_t i = 0; i < n && i < rules.size(); ++i) {
    RulePtr rule = rules[i];
    if (f(static_cast<int>(i), rule, ContextAt(unions, i, *rule, WeightSpan()))) return true;
  }
  return false;
}

}  // namespace ruleset
