#include "train/fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/edition.h"
#include "base/parallel.h"
#include "base/text.h"
#include "lattice/itemset.h"
#include "cli/program_settings.h"
#include "learner/learner_fixture.h"

namespace ruleset {
namespace {

using namespace learnertest;  // NOLINT: the fixture's vocabulary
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

TEST(Fit, LearnsPlantedRulesSortedByGainAndPrintsTheirValue) {
  // `tarvel -e 3` learns exactly the planted rules with its option-built weights; `vemmet`
  // (heuristic only, deriving its own weights) predicts exactly the positives, which is all
  // its objective asks for.
  const Table t = RandomTable({.num_features = 12, .num_rows = 300, .planted = kPlanted}, 7);
  const cli::Options options = base::kF1
                                   ? ProgramOptions({"vemmet", "-l", "y", "-p", "2"})
                                   : ProgramOptions({"tarvel", "-l", "y", "-p", "2", "-e", "3"});
  SubmodularLearner l = cli::LearnerFromOptions(options);
  const ObjParams given = cli::ParamsFromOptions(options);
  data::BinaryDataset bds = Load(t);
  const std::vector<std::string> names = NamesOf(bds);

  RuleSet result = NewRuleSet(nullptr);
  const std::string log =
      Captured([&] { result = Fit(l, bds, base::kF1 ? nullptr : &given).value(); });
  const Itemsets rules = ItemsetsOf(result);
  if constexpr (base::kF1) {
    EXPECT_EQ(static_cast<int>(result.pos_bits.Cardinality()), t.NumPos());
    EXPECT_TRUE(result.neg_bits.IsEmpty());
  } else {
    ASSERT_EQ(SortedItemsets(rules), kPlanted) << log;
  }

  const ObjParams used = base::kF1 ? SuggestParams(l, t.NumPos(), t.NumNeg()) : given;
  EXPECT_EQ(LogLine(log, "Dataset: "), "Dataset: #pos=" + std::to_string(t.NumPos()) +
                                            " #neg=" + std::to_string(t.NumNeg()) +
                                            " #feature=12");
  EXPECT_EQ(LogLine(log, "Parameters: "),
            "Parameters: beta_pos=" + base::FourDecimal(used.beta_pos) +
                " beta_neg=" + base::FourDecimal(used.beta_neg) +
                " beta_div=" + base::FourDecimal(used.beta_diverse) +
                " beta_cpx=" + base::FourDecimal(used.beta_complex));
  EXPECT_EQ(LogLine(log, "Available #CPU"),
            "Available #CPU = " + std::to_string(base::LogicalCpus()) +
                "; parallelism = 2.");
  // Neither program refines this main-loop result any further.
  const double mainLoopValue = base::kF1 ? F1Objective(t, used, rules)
                                         : CoverageObjective(t, used, kPlanted);
  EXPECT_EQ(LogLine(log, "---> [MainLoopEnd]"),
            "---> [MainLoopEnd] obj=" + base::FourDecimal(mainLoopValue));
  EXPECT_EQ(LogLine(log, "RuleSet F1 score=").empty(), !base::kF1);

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
  // vemmet the log precision (its printed DataPos is 0), here ln 1.
  const double printed = given.EvalRuleSet(result);
  EXPECT_NEAR(printed, base::kF1 ? 0.0 : CoverageObjective(t, given, kPlanted), kTol);
  const std::vector<std::string> lines =
      LinesWith(cli::FormatRuleSet(result, names, printed, cli::OutputFormat::kHuman), "");
  ASSERT_THAT(lines, SizeIs(rules.size() + 1));
  std::string itemsText;
  for (size_t i = 0; i < rules.size(); ++i) {
    const Coverage c = CoverageOf(t, rules[i]);
    std::string joined;
    for (int f : rules[i]) joined += (joined.empty() ? "f" : " AND f") + std::to_string(f);
    EXPECT_EQ(lines[i], "Rule " + std::to_string(i) + ": [" + lattice::ItemsetText(rules[i]) + "] [#pos=" +
                            std::to_string(c.pos.size()) + " #neg=0] <=> " + joined);
    itemsText += lattice::ItemsetText(rules[i]) + "\n";
  }
  EXPECT_EQ(lines.back(), "Obj: " + base::ShortestNumber(printed));
  EXPECT_EQ(cli::FormatRuleSet(result, names, printed, cli::OutputFormat::kItemsets),
            itemsText + base::ShortestNumber(printed) + "\n");
}

TEST(Fit, NoFeatureWithPositivesGivesNoRule) {
  // Every feature is carried by negatives only: the root has no candidate feature. Without
  // weights Fit suggests its own, and with parallelism 0 it takes every processor.
  Table t;
  t.num_features = 3;
  for (int r = 0; r < 20; ++r) {
    const bool pos = r < 8;
    t.rows.push_back({static_cast<uint8_t>(!pos), static_cast<uint8_t>(!pos && r % 2), 0});
    t.labels.push_back(pos);
  }
  SubmodularLearner l = base::kF1 ? ProgramLearner({"vemmet", "-l", "y"})
                                  : ProgramLearner({"tarvel", "-l", "y", "-e", "2"});
  l.parallelism = 0;
  data::BinaryDataset bds = Load(t);
  RuleSet result = NewRuleSet(nullptr);
  const std::string log = Captured([&] { result = Fit(l, bds, nullptr).value(); });
  EXPECT_EQ(result.size(), 0);
  const int cpus = base::LogicalCpus();
  EXPECT_EQ(l.parallelism, cpus);
  EXPECT_EQ(LogLine(log, "Available #CPU"), "Available #CPU = " + std::to_string(cpus) +
                                                "; parallelism = " + std::to_string(cpus) + ".");
  const ObjParams suggested = SuggestParams(l, 8, 12);
  EXPECT_EQ(LogLine(log, "Parameters: "),
            "Parameters: beta_pos=" + base::FourDecimal(suggested.beta_pos) +
                " beta_neg=" + base::FourDecimal(suggested.beta_neg) +
                " beta_div=" + base::FourDecimal(suggested.beta_diverse) +
                " beta_cpx=" + base::FourDecimal(suggested.beta_complex));
  // What the programs print for no rule: tarvel 0, vemmet NaN (its printed DataPos is 0).
  const ObjParams printedWith{.beta_pos = 1, .beta_neg = 1, .beta_complex = 0.1, .beta_diverse = 0.1};
  EXPECT_EQ(cli::FormatRuleSet(result, NamesOf(bds), printedWith.EvalRuleSet(result),
                              cli::OutputFormat::kHuman),
            base::kF1 ? "Obj: NaN\n" : "Obj: 0\n");
}

}  // namespace
}  // namespace ruleset
