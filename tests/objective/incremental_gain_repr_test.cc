// The incremental-gain objective over the three representations of a search node: a node
// reached through map and array tries (copied, projected, reordered; with and without
// reuse) must score exactly as the same itemset's conditional dataset does. The bounds may
// differ by representation, but each must hold for what lies below the node.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editions.h"
#include "lattice/array_trie.h"
#include "lattice/map_trie.h"
#include "lattice/search_node.h"
#include "lattice/top_k_search.h"
#include "learner/exact_fixture.h"
#include "learner/main_loop.h"
#include "objective/incremental_gain.h"

namespace objective {
namespace {

using learner::exact::Table;
using learner::exact::Weighting;

template <lattice::Edition E>
lattice::SearchConfig<E> ConfigOf(std::shared_ptr<IncrementalGainObjective<E>> obj) {
  lattice::SearchConfig<E> config;
  config.obj = std::move(obj);
  config.time_limit = std::chrono::hours(1);
  return config;
}

// What enumeration knows of every itemset of the dataset up to the walk's depth.
template <lattice::Edition E>
struct Truth {
  double eval;
  lattice::SumWeights64<E> sums;
};

// Walks every node up to maxDepth below a root environment as the search steps into
// children (heap empty), and checks at each node:
//   - its Eval equals the score of the same itemset's conditional dataset;
//   - its bounds hold for every descendant that could enter the heap: no such descendant
//     scores above UpperBound, and (F1 edition) none has a subpart below SubPartLB, which
//     the support bounds of the node's children and grandchildren rely on.
template <lattice::Edition E>
class ReprWalk {
 public:
  ReprWalk(const lattice::DatasetPtr<E>& ds, const ObjectiveParams<E>& params, double tolerance,
           std::shared_ptr<IncrementalGainObjective<E>> obj, int max_depth, bool reuse)
      : params_(params),
        tolerance_(tolerance),
        max_depth_(max_depth),
        reuse_(reuse),
        searcher_(ConfigOf(std::move(obj))) {
    learner::exact::ForEachItemset(ds, max_depth, [&](const std::vector<int>& indices) {
      lattice::DatasetCondition<E> cond{.suffix_indices = indices, .without_children = true};
      const lattice::DatasetPtr<E> node = ds->Conditioned(&cond);
      truth_[learner::exact::Sorted(ds->IndicesToFeatureIds(indices))] = {
          params.EvalAt(*ds, node->parts(), static_cast<double>(indices.size())),
          node->sum_weights()};
    });
  }

  void From(const lattice::DatasetEnvironment<E>& env) {
    Visit(searcher_.MakeContext(env, {}, lattice::SearchClock::time_point::max(), 1));
  }
  const std::set<std::string>& RepresentationsSeen() const { return representations_; }

 private:
  void Visit(const lattice::SearchContext<E>& ctx) {
    representations_.insert(ctx.env.RepresentationName());
    ctx.obj->PrepareStatistics(ctx, false);
    const auto& obj = dynamic_cast<const IncrementalGainObjective<E>&>(*ctx.obj);
    const std::string where =
        std::string(ctx.env.RepresentationName()) + " itemset " + testing::PrintToString(ctx.state);
    EXPECT_NEAR(obj.Eval(), truth_.at(learner::exact::Sorted(ctx.state)).eval, tolerance_) << where;
    CheckBounds(ctx, obj, where);
    if (static_cast<int>(ctx.state.size()) == max_depth_) return;
    for (int action = 0; action < ctx.env.NumChild(); ++action) {
      auto [env, state] = lattice::Forward(ctx.env, ctx, ctx.state, action, reuse_);
      Visit(ctx.Derive(std::move(env), std::move(state), action));
    }
  }

  // Every descendant: the node's itemset plus one or more of its children's features.
  void CheckBounds(const lattice::SearchContext<E>& ctx, const IncrementalGainObjective<E>& obj,
                   const std::string& where) {
    std::vector<int> children;
    for (int i = 0; i < ctx.env.NumChild(); ++i) children.push_back(ctx.env.ItemOf(i));
    lattice::ItemsetState itemset = ctx.state;
    auto walk = [&](auto&& self, size_t from) -> void {
      if (itemset.size() > ctx.state.size()) {
        const Truth<E>& t = truth_.at(learner::exact::Sorted(itemset));
        const std::string which = where + " descendant " + testing::PrintToString(itemset);
        // With the heap empty, a descendant can enter it only with a positive score; in the
        // F1 edition also only through children whose suppart is positive.
        if constexpr (E::kBoundsGainByParts) {
          if (Suppart(t.sums) > 0) {
            EXPECT_LE(t.eval, obj.UpperBound() + tolerance_) << which;
            EXPECT_GE(Subpart(params_, t.sums), obj.stats.sub_part_lb - tolerance_) << which;
          }
        } else {
          if (t.eval > 0) {
            EXPECT_LE(t.eval, obj.UpperBound() + tolerance_) << which;
          }
        }
      }
      if (static_cast<int>(itemset.size()) == max_depth_) return;
      for (size_t i = from; i < children.size(); ++i) {
        itemset.push_back(children[i]);
        self(self, i + 1);
        itemset.pop_back();
      }
    };
    walk(walk, 0);
  }

  ObjectiveParams<E> params_;
  double tolerance_;
  int max_depth_;
  bool reuse_;
  lattice::TopKSearcher<E> searcher_;
  std::map<lattice::ItemsetState, Truth<E>> truth_;
  std::set<std::string> representations_;
};

struct ReprCase {
  std::string name;
  Table table;
  int max_depth;
};

void PrintTo(const ReprCase& c, std::ostream* os) { *os << c.name; }

const ReprCase kReprCases[] = {
    {"Array12", {.num_features = 12, .seed = 21}, 3},
    {"Array12Excluded",
     {.num_features = 12, .weights = Weighting::kHalves, .covered_rules = 2, .seed = 22},
     3},
    // F1 edition: a rule set that covers negatives only, so no leaf holds its records and
    // the leaves alone must bound how far a descendant's subpart can fall.
    {"Array12NegativesOnly",
     {.num_features = 12, .covered_rules = 3, .negatives_only = true, .seed = 26},
     3},
    {"Map20NegativesOnly",
     {.num_features = 20, .covered_rules = 2, .negatives_only = true, .seed = 28},
     3},
    {"Map20", {.num_features = 20, .weights = Weighting::kHalves, .seed = 23}, 2},
    {"Map20Excluded", {.num_features = 20, .covered_rules = 3, .seed = 24}, 2},
    {"Map24ArbitraryExcluded",
     {.num_features = 24, .weights = Weighting::kArbitrary, .covered_rules = 1, .seed = 25},
     2},
};

class IncrementalGainRepresentations : public testing::TestWithParam<ReprCase> {};

// Walked from the dataset, its map trie and (up to 16 features) its array trie, every node
// scores as the conditional dataset of its itemset does, and its bounds hold below it.
template <lattice::Edition E, typename Param>
void EvalMatchesTheDatasetAndBoundsHold(const Param& param) {
  const ReprCase& c = param;
  learner::SubmodularLearner learner = learner::exact::ExactLearner(c.max_depth);
  const ObjectiveParams<E> params =
      learner::SuggestParams<E>(learner, c.table.num_pos, c.table.num_neg);
  auto obj = learner::MakeIncrementalGainObjective(learner, params);
  const lattice::DatasetPtr<E> ds = learner::exact::SearchDataset(c.table, *obj);
  const double tolerance = c.table.weights == Weighting::kArbitrary ? 1e-4 : 0;

  // With reuse, children share and overwrite their parent's trie storage, which the walk
  // allows since it finishes every child before stepping into the next.
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "with reuse" : "without reuse");
    ReprWalk<E> walk(ds, params, tolerance, obj, c.max_depth, reuse);
    walk.From(lattice::DatasetEnvironment<E>::Of(ds));
    walk.From(lattice::DatasetEnvironment<E>::OfMapTrie(ds));
    if (ds->NumChild() <= 16) walk.From(lattice::DatasetEnvironment<E>::OfArrayTrie(ds));
    EXPECT_TRUE(walk.RepresentationsSeen().contains("map trie"));
    EXPECT_TRUE(walk.RepresentationsSeen().contains("array trie"));
  }
}

TEST_P(IncrementalGainRepresentations, EvalMatchesTheDatasetAndBoundsHold) {
  {
    SCOPED_TRACE("coverage edition");
    EvalMatchesTheDatasetAndBoundsHold<lattice::Coverage>(GetParam());
  }
  {
    SCOPED_TRACE("F1 edition");
    EvalMatchesTheDatasetAndBoundsHold<lattice::F1>(GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, IncrementalGainRepresentations, testing::ValuesIn(kReprCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace objective
