#include "train/fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "base/log.h"
#include "base/parallel.h"
#include "base/random.h"
#include "base/text.h"
#include "cli/program_settings.h"
#include "editions.h"
#include "lattice/itemset.h"
#include "learner/learner_fixture.h"
#include "model/rule_text.h"

namespace train {
namespace {

using namespace learner::learnertest;  // NOLINT: the fixture's vocabulary
using clitest::ProgramLearner;
using clitest::ProgramOptions;
using ::testing::SizeIs;

constexpr double kTol = 1e-9;

std::vector<std::string> NamesOf(const data::BinaryDataset& bds) {
  std::vector<std::string> names;
  for (const data::BinaryFeature& f : bds.features) names.push_back(f.name);
  return names;
}

// The log line that starts (after the time stamp) with the given text.
std::string LogLine(const std::string& log, const std::string& start) {
  for (const std::string& line : LinesWith(log, start)) {
    if (WithoutStamp(line).starts_with(start)) return WithoutStamp(line);
  }
  return "";
}

const Itemsets kPlanted = {{0, 1}, {2, 3, 4}, {5, 6}};

template <typename E>
class FitTest : public ::testing::Test {};
TYPED_TEST_SUITE(FitTest, Editions, EditionNames);

// The heuristic construction prices every feature at beta_complex: a learning that would
// run it without a positive price is refused before its first search, and one that never
// runs it (the exact search alone, or no rule to learn) learns.
TYPED_TEST(FitTest, RefusesANonPositiveBetaComplexWhereTheHeuristicRuns) {
  using E = TypeParam;
  const Table t = RandomTable({.num_features = 8, .num_rows = 100, .planted = kPlanted}, 3);
  struct Case {
    std::vector<std::string> args;
    bool refused;
  } cases[] = {
      {{"-e", "0"}, true},
      {{"-e", "2", "-warm-heuristic", "1"}, true},
      {{"-e", "2"}, false},
      {{"-k", "0"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {E::kProgram, "-l", "y", "-p", "1"};
    if (!E::kExactSearch && c.args[0] == "-e") {
      args.insert(args.end(), {"-e", c.args[1]});  // read by no search of the program
    } else {
      args.insert(args.end(), c.args.begin(), c.args.end());
    }
    const cli::Options options = ProgramOptions<E>(args);
    learner::SubmodularLearner l = tuning::LearnerFrom<E>(options);
    for (const double beta_complex : {0.0, -0.5}) {
      objective::ObjectiveParams<E> given = tuning::ParamsFrom<E>(options);
      given.beta_complex = beta_complex;
      data::BinaryDataset bds = Load(t);
      absl::StatusOr<model::RuleSet> result = model::MakeRuleSet({});
      Captured([&] { result = Fit<E>(l, bds, &given); });
      SCOPED_TRACE(args.back() + " " + std::to_string(beta_complex));
      // Without the exact search every rule comes from the heuristic.
      if (E::kExactSearch ? c.refused : c.args[0] != "-k") {
        EXPECT_EQ(result.status().code(), absl::StatusCode::kInvalidArgument);
        EXPECT_EQ(result.status().message(), "BetaComplex should be greater than 0.");
      } else {
        EXPECT_TRUE(result.ok()) << result.status();
      }
    }
  }
}

TYPED_TEST(FitTest, LearnsPlantedRulesSortedByGainAndPrintsTheirValue) {
  using E = TypeParam;
  // `tarvel -e 3` learns exactly the planted rules with its option-built weights; `vemmet`
  // (heuristic only, deriving its own weights) predicts exactly the positives, which is all
  // its objective asks for.
  const Table t = RandomTable({.num_features = 12, .num_rows = 300, .planted = kPlanted}, 7);
  const cli::Options options =
      IsF1<E> ? ProgramOptions<lattice::F1>({"vemmet", "-l", "y", "-p", "2"})
              : ProgramOptions<lattice::Coverage>({"tarvel", "-l", "y", "-p", "2", "-e", "3"});
  learner::SubmodularLearner l = tuning::LearnerFrom<E>(options);
  const objective::ObjectiveParams<E> given = tuning::ParamsFrom<E>(options);
  data::BinaryDataset bds = Load(t);
  const std::vector<std::string> names = NamesOf(bds);

  model::RuleSet result = model::MakeRuleSet({});
  const std::string log =
      Captured([&] { result = Fit<E>(l, bds, E::kWeightsFromOptions ? &given : nullptr).value(); });
  const Itemsets rules = ItemsetsOf(result);
  if constexpr (IsF1<E>) {
    EXPECT_EQ(static_cast<int>(result.pos_bits().Cardinality()), t.NumPos());
    EXPECT_TRUE(result.neg_bits().IsEmpty());
  } else {
    ASSERT_EQ(SortedItemsets(rules), kPlanted) << log;
  }

  const objective::ObjectiveParams<E> used =
      E::kWeightsFromOptions ? given : learner::SuggestParams<E>(l, t.NumPos(), t.NumNeg());
  EXPECT_EQ(LogLine(log, "Dataset: "), "Dataset: #pos=" + std::to_string(t.NumPos()) +
                                           " #neg=" + std::to_string(t.NumNeg()) + " #feature=12");
  EXPECT_EQ(LogLine(log, "Parameters: "),
            "Parameters: beta_pos=" + base::FourDecimal(used.beta_pos) +
                " beta_neg=" + base::FourDecimal(used.beta_neg) +
                " beta_div=" + base::FourDecimal(used.beta_diverse) +
                " beta_cpx=" + base::FourDecimal(used.beta_complex));
  EXPECT_EQ(LogLine(log, "Available #CPU"),
            "Available #CPU = " + std::to_string(base::LogicalCpus()) + "; parallelism = 2.");
  // Neither program refines this main-loop result any further.
  const double main_loop_value = ValueOf(t, used, rules);
  EXPECT_EQ(LogLine(log, "---> [MainLoopEnd]"),
            "---> [MainLoopEnd] obj=" + base::FourDecimal(main_loop_value));
  EXPECT_EQ(LogLine(log, "RuleSet F1 score=").empty(), !E::kLogsF1AfterDistortedGreedy);

  // Highest marginal gain first: what each rule adds to all the others.
  double last = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < rules.size(); ++i) {
    Itemsets others = rules;
    others.erase(others.begin() + static_cast<long>(i));
    const double gain = GainOf(t, used, others, rules[i]);
    EXPECT_LE(gain, last + kTol) << lattice::ItemsetText(rules[i]);
    last = gain;
  }

  // The printed result. No rule covers a negative; tarvel prints its own objective value,
  // vemmet the log precision (its printed data_pos is 0), here ln 1.
  const double printed = given.EvalRuleSet(result);
  EXPECT_NEAR(printed, IsF1<E> ? 0.0 : CoverageObjective(t, given, kPlanted), kTol);
  const std::vector<std::string> lines =
      LinesWith(model::RulesText(result, names, printed, model::RuleTextForm::kHuman), "");
  ASSERT_THAT(lines, SizeIs(rules.size() + 1));
  std::string items_text;
  for (size_t i = 0; i < rules.size(); ++i) {
    const Coverage c = CoverageOf(t, rules[i]);
    std::string joined;
    for (int f : rules[i]) joined += (joined.empty() ? "f" : " AND f") + std::to_string(f);
    EXPECT_EQ(lines[i], "Rule " + std::to_string(i) + ": [" + lattice::ItemsetText(rules[i]) +
                            "] [#pos=" + std::to_string(c.pos.size()) + " #neg=0] <=> " + joined);
    items_text += lattice::ItemsetText(rules[i]) + "\n";
  }
  EXPECT_EQ(lines.back(), "Obj: " + base::ShortestNumber(printed));
  EXPECT_EQ(model::RulesText(result, names, printed, model::RuleTextForm::kItemsets),
            items_text + base::ShortestNumber(printed) + "\n");
}

TYPED_TEST(FitTest, NoFeatureWithPositivesGivesNoRule) {
  using E = TypeParam;
  // Every feature is carried by negatives only: the root has no candidate feature. Without
  // weights Fit suggests its own, and -p 0 takes every processor.
  Table t;
  t.num_features = 3;
  for (int r = 0; r < 20; ++r) {
    const bool pos = r < 8;
    t.rows.push_back({static_cast<uint8_t>(!pos), static_cast<uint8_t>(!pos && r % 2), 0});
    t.labels.push_back(pos);
  }
  learner::SubmodularLearner l =
      IsF1<E> ? ProgramLearner<lattice::F1>({"vemmet", "-l", "y", "-p", "0"})
              : ProgramLearner<lattice::Coverage>({"tarvel", "-l", "y", "-e", "2", "-p", "0"});
  data::BinaryDataset bds = Load(t);
  model::RuleSet result = model::MakeRuleSet({});
  const std::string log = Captured([&] { result = Fit<E>(l, bds, nullptr).value(); });
  EXPECT_EQ(result.size(), 0);
  const int cpus = base::LogicalCpus();
  EXPECT_EQ(l.settings.parallelism, cpus);
  EXPECT_EQ(LogLine(log, "Available #CPU"), "Available #CPU = " + std::to_string(cpus) +
                                                "; parallelism = " + std::to_string(cpus) + ".");
  const objective::ObjectiveParams<E> suggested = learner::SuggestParams<E>(l, 8, 12);
  EXPECT_EQ(LogLine(log, "Parameters: "),
            "Parameters: beta_pos=" + base::FourDecimal(suggested.beta_pos) +
                " beta_neg=" + base::FourDecimal(suggested.beta_neg) +
                " beta_div=" + base::FourDecimal(suggested.beta_diverse) +
                " beta_cpx=" + base::FourDecimal(suggested.beta_complex));
  // What the programs print for no rule: tarvel 0, vemmet NaN (its printed data_pos is 0).
  const objective::ObjectiveParams<E> printed_with{
      {.beta_pos = 1, .beta_neg = 1, .beta_complex = 0.1, .beta_diverse = 0.1}};
  EXPECT_EQ(model::RulesText(result, NamesOf(bds), printed_with.EvalRuleSet(result),
                             model::RuleTextForm::kHuman),
            IsF1<E> ? "Obj: NaN\n" : "Obj: 0\n");
}

// A learning on every other record learns the same rules whether the table is restricted to
// those records (ids spread over the whole table) or compacted to them (ids 0, 1, ...), and
// the compacted table keeps the positives first.
TYPED_TEST(FitTest, ACompactedTableLearnsWhatTheRestrictedOneDoes) {
  using E = TypeParam;
  const Table t = RandomTable({.num_features = 12, .num_rows = 400, .planted = kPlanted}, 11);
  data::BinaryDataset bds = Load(t);
  const SharedTable whole = ShareTable(bds);
  std::vector<uint32_t> kept;
  base::Bitmap kept_pos, kept_neg;
  for (uint32_t id = 1; id < static_cast<uint32_t>(t.NumPos() + t.NumNeg()); id += 2) {
    kept.push_back(id);
    (static_cast<int>(id) < t.NumPos() ? kept_pos : kept_neg).Add(id);
  }
  const SharedTable compact = Compacted(whole, kept);
  EXPECT_EQ(compact.num_pos, static_cast<int>(kept_pos.Cardinality()));
  EXPECT_EQ(compact.num_neg, static_cast<int>(kept_neg.Cardinality()));
  for (size_t k = 0; k < whole.ids.size(); ++k) {
    EXPECT_EQ(compact.pos[k]->Cardinality(), And(*whole.pos[k], kept_pos).Cardinality());
    EXPECT_LT(compact.pos[k]->Maximum(), static_cast<uint32_t>(compact.num_pos));
    EXPECT_EQ(compact.neg[k]->Cardinality(), And(*whole.neg[k], kept_neg).Cardinality());
  }

  const auto learn = [](const SharedTable& table) {
    learner::SubmodularLearner l =
        IsF1<E> ? ProgramLearner<lattice::F1>({"vemmet", "-l", "y", "-p", "1"})
                : ProgramLearner<lattice::Coverage>({"tarvel", "-l", "y", "-p", "1", "-e", "3"});
    base::QuietLog quiet;
    l.random = base::Random(5);  // both learnings draw alike
    return ItemsetsOf(FitShared<E>(l, table, {}, nullptr).value());
  };
  const Itemsets restricted =
      learn(Restricted(whole, base::Share(std::move(kept_pos)), base::Share(std::move(kept_neg))));
  EXPECT_FALSE(restricted.empty());
  EXPECT_EQ(learn(compact), restricted);
}

}  // namespace
}  // namespace train
