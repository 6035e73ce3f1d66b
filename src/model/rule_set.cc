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
  for (const RulePtr& r : rules) bits.push_back(r->PosBits);
  return bits;
}

std::vector<base::BitmapPtr> NegBitsOf(const std::vector<RulePtr>& rules) {
  std::vector<base::BitmapPtr> bits;
  bits.reserve(rules.size());
  for (const RulePtr& r : rules) bits.push_back(r->NegBits);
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
  bitutil::CoverPartition pos = bitutil::SetCoverPartition(unions.pos, i, rule.PosBits);
  ctx.PosOther = pos.other;
  if constexpr (base::kF1) {
    bitutil::CoverPartition neg = bitutil::SetCoverPartition(unions.neg, i, rule.NegBits);
    ctx.NegOther = neg.other;
    ctx.PosAddROther = pos.otherAddr;
    ctx.NegAddROther = neg.otherAddr;
    ctx.PosWeightOther = size(ctx.PosOther);
    ctx.NegWeightOther = size(ctx.NegOther);
    ctx.PosWeightOtherAddR = size(ctx.PosAddROther);
    ctx.NegWeightOtherAddR = size(ctx.NegAddROther);
  } else {
    ctx.PosExclusive = pos.exclusive;
    ctx.PosShared = pos.shared;
    ctx.PosWeightExclusive = size(ctx.PosExclusive);
    ctx.PosWeightShared = size(ctx.PosShared);
  }
  return ctx;
}

}  // namespace

RulePtr NewRule(std::vector<int> itemset, base::BitmapPtr posBits, base::BitmapPtr negBits,
                std::span<const float> weights) {
  auto rule = std::make_shared<Rule>();
  rule->Itemset = std::move(itemset);
  rule->PosWeight = bitutil::WeightedSize(*posBits, weights);
  rule->NegWeight = bitutil::WeightedSize(*negBits, weights);
  rule->PosBits = std::move(posBits);
  rule->NegBits = std::move(negBits);
  return rule;
}

const RulePtr& DummyRule() {
  static const RulePtr dummy = NewRule({}, base::NewEmptyBitmap(), base::NewEmptyBitmap(), {});
  return dummy;
}

RuleSet NewRuleSet(lattice::RecordWeights weights) {
  RuleSet set;
  set.WeightOfBits = std::move(weights);
  return set;
}

std::span<const float> RuleSet::WeightSpan() const {
  if (WeightOfBits == nullptr) return {};
  return *WeightOfBits;
}

void RuleSet::UpdateWeights() {
  PosWeight = bitutil::WeightedSize(PosBits, WeightSpan());
  NegWeight = bitutil::WeightedSize(NegBits, WeightSpan());
}

void RuleSet::Add(RulePtr rule) {
  PosBits.OrInPlace(*rule->PosBits);
  NegBits.OrInPlace(*rule->NegBits);
  Rules.push_back(std::move(rule));
  UpdateWeights();
}

void RuleSet::Replace(int i, RulePtr rule) {
  Rules[i] = std::move(rule);
  RebuildUnions();
}

void RuleSet::RebuildUnions() {
  PosBits = UnionOf(PosBitsOf(Rules));
  NegBits = UnionOf(NegBitsOf(Rules));
  UpdateWeights();
}

bool RuleSet::Clean() {
  bool droppedNegatives = false;
  auto kept = std::remove_if(Rules.begin(), Rules.end(), [&](const RulePtr& r) {
    bool drop = r == DummyRule() || r->PosBits->IsEmpty();
    droppedNegatives = droppedNegatives || (drop && !r->NegBits->IsEmpty());
    return drop;
  });
  bool any = kept != Rules.end();
  Rules.erase(kept, Rules.end());
  if (droppedNegatives) RebuildUnions();
  return any;
}

bool RuleSet::IterateWithContext(const ContextFunc& f) const {
  WalkUnions unions{.pos = bitutil::BidirectionalCumulativeOr(PosBitsOf(Rules))};
  if constexpr (base::kF1) unions.neg = bitutil::BidirectionalCumulativeOr(NegBitsOf(Rules));
  const size_t n = Rules.size();
  // The callback may change this set; a copy keeps the visited rule alive through the call,
  // and the bound guards against a set that shrank.
  for (size_t i = 0; i < n && i < Rules.size(); ++i) {
    RulePtr rule = Rules[i];
    if (f(static_cast<int>(i), rule, ContextAt(unions, i, *rule, WeightSpan()))) return true;
  }
  return false;
}

}  // namespace ruleset
