/*
 * Checks the incremental-gain objective on small nodes whose scores can be worked out by hand, and
 * on random nodes whose results are compared across representations or with a full enumeration.
 * NodeOf turns a NodeSpec into a dataset; Prepared derives an objective for a node and runs
 * PrepareStatistics, which has to happen before the statistics, Eval or the bounds are read. A
 * minimal preparation leaves out what is known about children. Expected values differ between the
 * F1 edition and the others, so tests branch on IsF1 or are limited to editions with linear gains.
 */
#include "objective/incremental_gain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "editions.h"
#include "lattice/array_trie.h"
#include "lattice/map_trie.h"
#include "lattice/search_context.h"
#include "lattice/top_k_heap.h"
#include "learner/itemset_cache.h"
#include "learner/learner_fixture.h"

namespace objective {
namespace {

using namespace learner::learnertest;  // NOLINT: the fixture's vocabulary
using lattice::DatasetEnvironment;
using lattice::DatasetPtr;
using lattice::SumWeights64;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTol = 1e-9;

using Ids = std::vector<uint32_t>;

// A node given by the records of each class and, per candidate feature, the records that
// carry it (ids 100 + position). Record weights are optional.
struct NodeSpec {
  // The four lists share one range of record ids, and weights is indexed by those ids. Without
  // weights a record counts 1, so ten positives weigh 10. A record may stand in more than one
  // list, as pos and pox do in the F1 cases.
  Ids pos, neg, pox, nex;
  std::vector<Ids> features;
  std::vector<float> weights;
};

base::BitmapPtr Bits(const Ids& ids) { return base::Share(base::Bitmap::FromSorted(ids)); }

template <lattice::Edition E>
DatasetPtr<E> NodeOf(const NodeSpec& s) {
  lattice::RawDataset<E> rds;
  rds.parts = lattice::Parts<E>::MakeEmptyParts();
  rds.parts.pos = Bits(s.pos);
  rds.parts.neg = Bits(s.neg);
  rds.parts.pox = Bits(s.pox);
  rds.parts.nex = Bits(s.nex);
  for (size_t f = 0; f < s.features.size(); ++f) {
    // The carried records are offered to each member, and AndWith then keeps only those the node
    // has in that member. A feature carrying record 4 in a node where 4 is a negative therefore
    // ends up without positives.
    lattice::Parts<E> carried = lattice::Parts<E>::MakeEmptyParts();
    for (int m = 0; m < lattice::Parts<E>::kSize; ++m) carried[m] = Bits(s.features[f]);
    rds.features.push_back(rds.parts.AndWith(carried));
    rds.feature_ids.push_back(100 + static_cast<int>(f));
  }
  rds.weights = lattice::RecordWeights(s.weights);
  return lattice::Dataset<E>::MakeDataset(std::move(rds));
}

// The range is half open: Range(0, 10) gives the ten ids 0 to 9, and lo equal to hi gives none.
Ids Range(uint32_t lo, uint32_t hi) {
  Ids ids;
  for (uint32_t i = lo; i < hi; ++i) ids.push_back(i);
  return ids;
}

// A search context over a one-slot heap: empty, or full with the given minimum.
template <lattice::Edition E>
struct Context {
  lattice::BoundedMinHeap<E> heap{1};
  lattice::SearchContext<E> ctx;

  explicit Context(std::optional<double> minimum = std::nullopt) {
    // The context points at the heap inside this same object, so the object has to outlive each
    // use of ctx.
    ctx.heap = &heap;
    if (minimum) {
      auto c = std::make_shared<lattice::Candidate<E>>();
      c->score = *minimum;
      // With a single slot, one candidate fills the heap and its score becomes the minimum.
      Captured([&] { heap.PushPop(c); });
    }
  }
};

// The objective of the given environment and itemset, prepared.
template <lattice::Edition E>
std::shared_ptr<IncrementalGainObjective<E>> Prepared(const ObjectiveParams<E>& p, int max_depth,
                                                      const DatasetEnvironment<E>& env,
                                                      const lattice::ItemsetState& state,
                                                      bool minimal,
                                                      const Context<E>& c = Context<E>()) {
  // The prototype carries only the parameters and the depth limit; Derive ties them to a node and
  // its itemset. The result is cast back to the concrete type so that tests can read its stats. A
  // defaulted context is gone once the call has finished, which is why tests give Extendable a
  // context of their own.
  IncrementalGainObjective<E> proto(std::make_shared<const ObjectiveParams<E>>(p), max_depth);
  auto obj = std::dynamic_pointer_cast<IncrementalGainObjective<E>>(proto.Derive(env, state));
  obj->PrepareStatistics(c.ctx, minimal);
  return obj;
}

template <lattice::Edition E>
std::shared_ptr<IncrementalGainObjective<E>> Prepared(const ObjectiveParams<E>& p, int max_depth,
                                                      const NodeSpec& s,
                                                      const lattice::ItemsetState& state,
                                                      bool minimal = false) {
  return Prepared(p, max_depth, DatasetEnvironment<E>::Of(NodeOf<E>(s)), state, minimal);
}

// Small, distinct weights keep the terms apart in the expected sums: with 10 positives, 2
// negatives, 3 in pox and 2 items the score is 10 − 2 − 0.3 − 0.2 = 7.5.
template <lattice::Edition E>
const ObjectiveParams<E> kP{
    {.beta_pos = 1, .beta_neg = 1, .beta_complex = 0.1, .beta_diverse = 0.1}};

template <typename E>
class IncrementalGainObjectiveTest : public ::testing::Test {};
TYPED_TEST_SUITE(IncrementalGainObjectiveTest, Editions, EditionNames);

TYPED_TEST(IncrementalGainObjectiveTest, EvalOfTheNodesWeights) {
  using E = TypeParam;
  if constexpr (IsF1<E>) {
    // data_pos 10, newly hit 6, newly missed 2, recurrently hit 4 and 1: ln(6/4) − (ln 18 −
    // ln 15).
    ObjectiveParams<E> p = kP<E>;
    if constexpr (requires { p.data_pos; }) p.data_pos = 10;
    // The 18 is neg 2 + pos 6 + data_pos 10, and the 15 is nex 1 + pox 4 + data_pos 10; the ratio
    // 6/4 is pos over pox.
    const NodeSpec s{.pos = Range(0, 6), .neg = {10, 11}, .pox = Range(0, 4), .nex = {10}};
    auto obj = Prepared(p, 3, s, {4, 7}, /*minimal=*/true);
    EXPECT_NEAR(obj->Eval(), std::log(6.0 / 4.0) - (std::log(18.0) - std::log(15.0)), kTol);
    EXPECT_EQ(obj->stats.recur_hit_neg, 1);
  } else {
    // Pos 10, Neg 2, Pox 3, length 2: 10 − 2 − 0.3 − 0.2.
    const NodeSpec s{.pos = Range(0, 10), .neg = {10, 11}, .pox = {12, 13, 14}};
    // Only the number of items enters the score, not their ids: {4, 7} costs 2 · 0.1.
    auto obj = Prepared(kP<E>, 3, s, {4, 7}, /*minimal=*/true);
    EXPECT_NEAR(obj->Eval(), 7.5, kTol);
    EXPECT_EQ(obj->stats.complexity, 2);
  }
}

TYPED_TEST(IncrementalGainObjectiveTest, MinimalStatisticsAreOnlyEvaluated) {
  using E = TypeParam;
  const NodeSpec s{.pos = Range(0, 10), .neg = {10, 11}, .features = {Range(0, 5)}};
  // The feature carries five positives and the depth limit leaves room, so a full preparation
  // would have children to record. The minimal one fills in the node's own weights, keeps
  // upper_bound at 0 and makes the node count as not extendable.
  auto obj = Prepared(kP<E>, 3, s, {}, /*minimal=*/true);
  EXPECT_EQ(obj->stats.newly_hit_pos, 10);
  EXPECT_EQ(obj->stats.upper_bound, 0);
  EXPECT_FALSE(obj->stats.x_stats.has_value());
  EXPECT_FALSE(obj->Extendable(Context<E>().ctx));
}

TYPED_TEST(IncrementalGainObjectiveTest, LookaheadSupportBound) {
  using E = TypeParam;
  struct Case {
    std::optional<double> heap_minimum;  // none: the heap is not full
    double beta_pos;
    double want;  // coverage edition
    double want_f1;
    const char* why;
  };
  // In the first case the itemset has one item and the lookahead adds one, so complexity costs 2 ·
  // 0.5 = 1 and the needed weight is (1 + 5) / 2 = 3. The F1 edition leaves complexity out and
  // gets 5 / 2 = 2.5. Without a positive minimum the 5 becomes 0, which gives 0.5 and 0.
  const Case cases[] = {
      {5, 2, 3, 2.5, "((1 + 1)·0.5 + 5) / 2"},
      {std::nullopt, 2, 0.5, 0, "a heap that is not full counts as 0"},
      {-4, 2, 0.5, 0, "a negative minimum counts as 0"},
      {5, 0, kInf, kInf, "BetaPos 0: no child can gain"},
      {5, -0.25, kInf, kInf, "a scaled-down BetaPos below 0 neither"},
  };
  const NodeSpec s{.pos = Range(0, 10)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ObjectiveParams<E> p{{.beta_pos = c.beta_pos, .beta_complex = 0.5}};
    auto obj = Prepared(p, 3, s, {42}, /*minimal=*/true);
    const Context<E> ctx(c.heap_minimum);
    // The heap minimum under test reaches the bound through this argument; the preparation above
    // ran against an empty heap.
    EXPECT_EQ(obj->LookaheadSupportBound(ctx.ctx, 1), IsF1<E> ? c.want_f1 : c.want);
  }
}

TYPED_TEST(IncrementalGainObjectiveTest, ChildNeedsMoreThanTheSupportBound) {
  using E = TypeParam;
  // Empty heap, empty itemset, beta_complex 1: the bound is 1 (F1 edition: 0, compared with
  // suppart). A child of exactly the bound is not one; a child just above it is.
  ObjectiveParams<E> p{{.beta_pos = 1, .beta_neg = 1, .beta_complex = 1, .beta_diverse = 0}};
  // Record 1 weighs 0.5, so the first feature carries weight 1, exactly the bound, and the second
  // 0.5 + 1 = 1.5. Only the second is counted as a child.
  NodeSpec s{.pos = {0, 1, 2}, .features = {{0}, {1, 2}}, .weights = {1, 0.5, 1}};
  if constexpr (IsF1<E>) {
    if constexpr (requires { p.data_pos; }) p.data_pos = 3;
    s.pox = {0, 2};  // suppart: [0] ln 1 − ln 1 = 0; [1] ln 1.5 − ln 1 > 0
  }
  auto obj = Prepared(p, 3, s, {});
  ASSERT_TRUE(obj->stats.x_stats.has_value());
  EXPECT_EQ(obj->stats.x_stats->n_child, 1);
  if constexpr (!IsF1<E>) {
    EXPECT_EQ(obj->stats.x_stats->max_child_weight, 1.5);
  }
}

TYPED_TEST(IncrementalGainObjectiveTest, UpperBoundWithoutChildrenIsTheNodesOwnGain) {
  using E = TypeParam;
  // Pos 4, Neg 1, length 1; the only feature carries no positive.
  const NodeSpec s{.pos = Range(0, 4), .neg = {4}, .features = {{4}}};
  auto obj = Prepared(kP<E>, 3, s, {9});
  EXPECT_EQ(obj->stats.x_stats->n_child, 0);
  EXPECT_FALSE(obj->Extendable(Context<E>().ctx));
  if constexpr (!IsF1<E>) {
    // Complexity is charged for two items although the itemset has one, because whatever lies
    // below the node is at least one item longer: 3 − 0.2 = 2.8.
    EXPECT_NEAR(obj->UpperBound(), (4 - 1) - 2 * 0.1, kTol);
  }
}

// Limited to editions whose gain is linear, since the bounds expected here are plain sums of
// weights less the complexity cost.
template <typename E>
class IncrementalGainObjectiveOfLinearGainsTest : public IncrementalGainObjectiveTest<E> {};
TYPED_TEST_SUITE(IncrementalGainObjectiveOfLinearGainsTest, EditionsWhere<GainIsLinear>,
                 EditionNames);
TYPED_TEST(IncrementalGainObjectiveOfLinearGainsTest, LastLevelBoundIsTheBestChild) {
  using E = TypeParam;
  // Children gaining 4 and 7 out of 10 positives. One level above the depth limit the bound
  // is the best child's gain, whatever the node's own; further up it is the node's best
  // subset (its positives).
  const NodeSpec s{.pos = Range(0, 10), .features = {Range(0, 4), Range(0, 7)}};
  struct Case {
    int max_depth;
    double want;
    bool extendable;
  };
  // At limit 1 the children are the last level, so the better one decides: 7 − 0.1 = 6.9. At limit
  // 3 deeper nodes might combine the positives, hence 9.9. At limit 0 the bound is still 9.9, but
  // the node may not be extended: depth alone rules it out.
  for (const Case& c :
       {Case{1, 7 - 0.1, true}, Case{3, 10 - 0.1, true}, Case{0, 10 - 0.1, false}}) {
    SCOPED_TRACE(c.max_depth);
    auto obj = Prepared(kP<E>, c.max_depth, s, {});
    EXPECT_NEAR(obj->UpperBound(), c.want, kTol);
    EXPECT_EQ(obj->Estimate(), obj->UpperBound());
    EXPECT_EQ(obj->Extendable(Context<E>().ctx), c.extendable);
  }
}

TYPED_TEST(IncrementalGainObjectiveTest, ChildScore) {
  using E = TypeParam;
  const ObjectiveParams<E> p{
      {.beta_pos = 1, .beta_neg = 1, .beta_complex = 0.1, .beta_diverse = 0.1}};
  IncrementalGainObjective<E> obj(std::make_shared<const ObjectiveParams<E>>(p), 3);
  const lattice::ChildScoreFunc<E> f = obj.ChildScoreFunc();
  auto w = [](double pos, double neg, double pox) {
    SumWeights64<E> s{};
    s.pos = pos;
    s.neg = neg;
    s.pox = pox;
    return s;
  };
  struct Case {
    SumWeights64<E> parent, child;
    double want, want_f1;
    const char* why;
  };
  // In the last case the cost is the parent's 4 positives, plus 1 negative, plus 0.1 for pox. The
  // F1 edition divides by 1 negative plus 6, the parent's 4 positives and the child's 2. With an
  // empty parent the first case costs 0, hence infinity, while the F1 edition gives 3 / 3 = 1.
  const Case cases[] = {
      {w(0, 0, 0), w(3, 0, 0), kInf, 1, "only new positives: sorts first"},
      {w(4, 0, 0), w(0, 2, 0), 0, 0, "no new positive scores 0"},
      {w(4, 0, 0), w(2, 1, 1), 2 / (4 + 1 + 0.1), 2.0 / (1 + 6), "new positives per cost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const double want = IsF1<E> ? c.want_f1 : c.want;
    EXPECT_DOUBLE_EQ(obj.ChildScore(c.parent, c.child), want);
    // The function object must agree with the method, because it is what a dataset condition
    // receives as child_score.
    EXPECT_DOUBLE_EQ(f(c.parent, c.child), want);
  }
}

template <typename E>
class ObjectiveParamsTest : public ::testing::Test {};
TYPED_TEST_SUITE(ObjectiveParamsTest, Editions, EditionNames);

TYPED_TEST(ObjectiveParamsTest, EvalRuleSetOfTwoOverlappingRules) {
  using E = TypeParam;
  // Positives {1, 2} (length 1) and {2, 3} (length 2), no negatives, unit weights.
  model::RuleSet set = model::MakeRuleSet({});
  set.Add(model::MakeRule({5}, base::Share(base::Bitmap::Of({1, 2})), base::MakeEmptyBitmap(), {}));
  // Record 9 costs nothing in the linear score, as beta_neg is 0, but it is the 1 in the F1
  // edition's ln(4 + (1 + 3)); the 3 counts the distinct positives.
  set.Add(model::MakeRule({5, 6}, base::Share(base::Bitmap::Of({2, 3})),
                          base::Share(base::Bitmap::Of({9})), {}));
  ObjectiveParams<E> p{{.beta_pos = 1, .beta_neg = 0, .beta_complex = 0.1, .beta_diverse = 0.1}};
  if constexpr (IsF1<E>) {
    if constexpr (requires { p.data_pos; }) p.data_pos = 4;  // ln 3 − ln(4 + (1 + 3))
    EXPECT_NEAR(p.EvalRuleSet(set), std::log(3.0) - std::log(8.0), kTol);
  } else {
    // Each distinct positive earns 1 + 0.1, and each rule pays 0.1 per positive it covers, so only
    // the overlap at record 2 really costs diversity. That leaves 3 − 0.1 for the overlap − 0.3
    // for three items = 2.6.
    EXPECT_NEAR(p.EvalRuleSet(set), 1.1 * 3 - 0.2 - 0.1 - 0.2 - 0.2, kTol);  // 2.6
    EXPECT_EQ(p.EvalRuleSet(model::MakeRuleSet({})), 0);
  }
}

TYPED_TEST(ObjectiveParamsTest, EvalAtAndCombineWeights) {
  using E = TypeParam;
  const NodeSpec s{.pos = Range(0, 10), .neg = {10, 11}, .pox = {12, 13, 14}, .nex = {15}};
  const DatasetPtr<E> d = NodeOf<E>(s);
  ObjectiveParams<E> p = kP<E>;
  if constexpr (IsF1<E>) {
    p.data_pos = 10;
    EXPECT_NEAR(p.EvalAt(*d, d->parts(), 2),
                std::log(10.0 / 3.0) - (std::log(2.0 + 10 + 10) - std::log(1.0 + 3 + 10)), kTol);
  } else {
    EXPECT_NEAR(p.EvalAt(*d, d->parts(), 2), 10 - 2 - 0.3 - 0.2, kTol);
    // CombineWeights takes no length, so it lacks the 0.2 for two items that EvalAt charges: 7.7
    // against 7.5. The sums must still combine to 7.7 after being narrowed to 32 bits and widened
    // again.
    EXPECT_NEAR(CombineWeights(p, d->sum_weights()), 10 - 2 - 0.3, kTol);
    EXPECT_NEAR(CombineWeights(p, d->sum_weights().To32().To64()), 10 - 2 - 0.3, 1e-6);
  }
}

TEST(F1HelpersTest, SuppartFloorsEmptyCoverages) {
  using E = lattice::F1;
  SumWeights64<E> w{};
  // With pos and pox both empty the two floors cancel out. With pos 1 only pox is floored, at 0.1,
  // giving about 2.303.
  EXPECT_EQ(Suppart(w), 0);
  w.pos = 1;
  EXPECT_NEAR(Suppart(w), std::log(1.0) - std::log(0.1), kTol);
  ObjectiveParams<E> p;
  p.data_pos = 5;
  w.neg = 2;
  w.nex = 1;
  // Here 8 is neg 2 + pos 1 + data_pos 5 and 6 is nex 1 + data_pos 5; the empty pox adds nothing
  // and is not floored.
  EXPECT_NEAR(Subpart(p, w), std::log(8.0) - std::log(6.0), kTol);
}

// A node of a random weighted table below [feature 0], with a third of the positives (and
// in the F1 edition some negatives) already covered: in each of its three representations.
template <lattice::Edition E>
struct RandomNode {
  Table table;
  DatasetPtr<E> node;
  lattice::ItemsetState state;
};

template <lattice::Edition E>
RandomNode<E> MakeRandomNode(unsigned seed, const ObjectiveParams<E>& p) {
  RandomNode<E> r;
  r.table =
      RandomTable({.num_features = 12, .num_rows = 70, .density = 0.6, .weighted = true}, seed);
  learner::SubmodularLearner l = learner::MakeSubmodularLearner(4);
  const DatasetPtr<E> root = RootOf(l, r.table, p);
  const uint32_t num_pos = r.table.NumPos();
  // Positives are numbered before negatives, so the second range starts at num_pos. The third is
  // rounded down: 31 positives would give 10 covered ones. Editions that do not exclude covered
  // negatives get a null there.
  const DatasetPtr<E> rest = root->Exclude(
      base::Share(base::Bitmap::Range(0, num_pos / 3)),
      E::kExcludesCoveredNegatives ? base::Share(base::Bitmap::Range(num_pos, num_pos + 5))
                                   : nullptr);
  IncrementalGainObjective<E> proto(std::make_shared<const ObjectiveParams<E>>(p), 4);
  lattice::DatasetCondition<E> cond{.suffix_indices = {0}, .child_score = proto.ChildScoreFunc()};
  // The state holds feature ids while the condition takes positions, so position 0 is translated
  // through the same dataset that is conditioned.
  r.state = {rest->feature_ids()[0]};
  r.node = rest->Conditioned(&cond);
  return r;
}

template <lattice::Edition E>
std::vector<DatasetEnvironment<E>> Representations(const DatasetPtr<E>& d) {
  // The order matters to callers: the dataset comes first and serves as the reference for the two
  // tries.
  return {DatasetEnvironment<E>::Of(d), DatasetEnvironment<E>::OfMapTrie(d),
          DatasetEnvironment<E>::OfArrayTrie(d)};
}

TYPED_TEST(IncrementalGainObjectiveTest, SameStatisticsOnDatasetMapTrieAndArrayTrie) {
  using E = TypeParam;
  ObjectiveParams<E> p{{.beta_pos = 1, .beta_neg = 0.7, .beta_complex = 0.25, .beta_diverse = 0.5}};
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    // The member is set only where the parameter type has it, since this body is compiled for each
    // edition.
    if constexpr (requires { p.data_pos; }) p.data_pos = 30;
    const RandomNode<E> r = MakeRandomNode(seed, p);
    ASSERT_GT(r.node->NumChild(), 2);
    std::vector<std::shared_ptr<IncrementalGainObjective<E>>> objs;
    for (const DatasetEnvironment<E>& env : Representations(r.node)) {
      const char* const kOrder[] = {"dataset", "map trie", "array trie"};
      // One objective is pushed per round, so the size of objs is the index of the environment in
      // hand.
      ASSERT_STREQ(env.RepresentationName(), kOrder[objs.size()]);
      objs.push_back(Prepared(p, 4, env, r.state, /*minimal=*/false));
      // Minimal and full statistics score alike.
      EXPECT_NEAR(Prepared(p, 4, env, r.state, true)->Eval(), objs.back()->Eval(), 1e-6);
    }
    const IncrementalGainObjective<E>& d = *objs[0];
    for (size_t k = 1; k < objs.size(); ++k) {
      SCOPED_TRACE(k == 1 ? "map trie" : "array trie");
      const IncrementalGainObjective<E>& t = *objs[k];
      EXPECT_NEAR(t.Eval(), d.Eval(), 1e-6);
      EXPECT_NEAR(t.stats.newly_hit_pos, d.stats.newly_hit_pos, 1e-6);
      EXPECT_NEAR(t.stats.newly_hit_neg, d.stats.newly_hit_neg, 1e-6);
      EXPECT_NEAR(t.stats.recur_hit_pos, d.stats.recur_hit_pos, 1e-6);
      EXPECT_EQ(t.stats.x_stats->n_child, d.stats.x_stats->n_child);
      if constexpr (IsF1<E>) {
        EXPECT_NEAR(t.stats.recur_hit_neg, d.stats.recur_hit_neg, 1e-6);
        EXPECT_NEAR(t.stats.x_stats->max_pos, d.stats.x_stats->max_pos, 1e-6);
        EXPECT_NEAR(t.stats.x_stats->min_pos1, d.stats.x_stats->min_pos1, 1e-6);
      } else {
        EXPECT_NEAR(t.stats.x_stats->max_child_weight, d.stats.x_stats->max_child_weight, 1e-6);
        EXPECT_NEAR(t.stats.x_stats->min_child_weight, d.stats.x_stats->min_child_weight, 1e-6);
        // Records that share a trie node cannot be split further: a tighter bound than the
        // node's whole positive weight.
        EXPECT_LE(t.UpperBound(), d.UpperBound() + 1e-6);
      }
    }
  }
}

TYPED_TEST(IncrementalGainObjectiveOfLinearGainsTest, UpperBoundHoldsForEveryGainingDescendant) {
  using E = TypeParam;
  const ObjectiveParams<E> p{
      {.beta_pos = 1, .beta_neg = 0.7, .beta_complex = 0.25, .beta_diverse = 0.5}};
  constexpr int kMaxDepth = 4;
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    const RandomNode<E> r = MakeRandomNode(seed, p);
    // The best gain below the node, over every extension up to the depth limit.
    double best = -kInf;
    // The node already holds one item, so at most 4 − 1 = 3 more may be added.
    const int extra = kMaxDepth - static_cast<int>(r.state.size());
    for (const Itemset& s : AllItemsets(r.node->NumChild(), extra)) {
      const DatasetPtr<E> child = learner::CoverOf(*r.node, s);
      // The length covers the whole itemset, not just the added items: two more items make 3,
      // which cost 3 · 0.25 = 0.75.
      best = std::max(
          best, p.EvalAt(*child, child->parts(), static_cast<double>(r.state.size() + s.size())));
    }
    if (best <= 0) continue;  // the bound only has to hold for what could enter the heap
    for (const DatasetEnvironment<E>& env : Representations(r.node)) {
      SCOPED_TRACE(env.RepresentationName());
      EXPECT_GE(Prepared(p, kMaxDepth, env, r.state, false)->UpperBound(), best - 1e-6);
    }
  }
}

}  // namespace
}  // namespace objective
