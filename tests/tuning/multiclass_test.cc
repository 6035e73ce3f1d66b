#include "tuning/multiclass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "data/raw_table.h"
#include "editions.h"
#include "model/class_decision.h"
#include "tuning/class_cross_validation.h"
#include "tuning/learning.h"

namespace tuning {
namespace {

using ::testing::Each;
using ::testing::Gt;
using ::testing::HasSubstr;
using ::testing::Lt;

// One CSV row per group: the cells of a, b and c, the label and the weight, `count` times.
struct Rows {
  const char* cells;  // "a,b,c"
  const char* label;
  int count;
  const char* weight = "1";
};

data::RawTable TableOf(const std::vector<Rows>& groups) {
  std::string text = "a,b,c,y,w\n";
  for (const Rows& g : groups) {
    for (int i = 0; i < g.count; ++i) {
      text += std::string(g.cells) + "," + g.label + "," + g.weight + "\n";
    }
  }
  return data::ReadRawTable(text).value();
}

// Each class has one obvious rule: red a, green b, blue c; three green rows hold none of
// the features, so no rule covers them.
std::vector<Rows> ObviousRules() {
  return {
      {"1,0,0", "red", 10}, {"0,1,0", "green", 20}, {"0,0,0", "green", 3}, {"0,0,1", "blue", 30}};
}

void IgnoreWarnings(std::string) {}

template <typename E>
Settings SettingsFor(model::ClassOrder order) {
  Settings s = DefaultSettings<E>();
  s.label = "y";
  s.bins = 2;
  s.parallelism = 2;
  s.class_order = order;
  return s;
}

template <typename E>
model::SavedModel Learnt(const Settings& settings, const data::RawTable& raw) {
  ClassTable classes;
  absl::StatusOr<data::BinarizedTable> table = BinarizeForClasses(settings, raw, &classes);
  EXPECT_TRUE(table.ok()) << table.status();
  absl::StatusOr<model::SavedModel> saved =
      LearnClasses<E>(settings, *table, classes, IgnoreWarnings);
  EXPECT_TRUE(saved.ok()) << saved.status();
  return *std::move(saved);
}

// The names of the features of each class's rules, class by class in list order.
std::vector<std::pair<std::string, std::vector<std::string>>> RulesByClass(
    const model::SavedModel& m) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  size_t first = 0;
  for (const model::SavedClass& c : m.classes->list) {
    std::vector<std::string> rules;
    for (int i = 0; i < c.num_rules; ++i) {
      std::string names;
      for (int id : m.rules[first + i].items) names += m.encoding.features[id].name + " ";
      rules.push_back(names);
    }
    first += c.num_rules;
    out.emplace_back(c.label, rules);
  }
  return out;
}

// The class label a row of a, b, c gets.
std::string Predicted(const model::SavedModel& m, const char* cells) {
  const data::RawTable row = data::ReadRawTable(std::string("a,b,c\n") + cells + "\n").value();
  std::vector<int> firing;
  for (size_t r = 0; r < m.rules.size(); ++r) {
    bool fires = true;
    for (int id : m.rules[r].items) {
      const std::string& column = m.encoding.features[id].column;
      fires = fires && row.columns[*row.Find(column)][0] == "1";
    }
    if (fires) firing.push_back(static_cast<int>(r));
  }
  return m.classes->list[model::Decide(m, firing).chosen].label;
}

template <typename E>
class MulticlassTest : public ::testing::Test {};
TYPED_TEST_SUITE(MulticlassTest, Editions, EditionNames);

TYPED_TEST(MulticlassTest, EachClassFindsItsObviousRule) {
  const model::SavedModel m =
      Learnt<TypeParam>(SettingsFor<TypeParam>(model::ClassOrder::kEach), TableOf(ObviousRules()));
  using Rules = std::vector<std::string>;
  // Rarest first; green holds 23 rows.
  EXPECT_EQ(RulesByClass(m), (std::vector<std::pair<std::string, Rules>>{
                                 {"red", {"a "}}, {"green", {"b "}}, {"blue", {"c "}}}));
  // The three rows no rule covers are green: green is the default, not the larger blue.
  EXPECT_EQ(m.classes->list[m.classes->default_class].label, "green");
  EXPECT_EQ(m.classes->default_pos, 3);
  EXPECT_EQ(m.classes->default_neg, 0);
  // Where red and green fire, green's rule is the more precise: (20+1)/(20+2) against red's
  // (10+1)/(10+2).
  EXPECT_EQ(Predicted(m, "1,1,0"), "green");
  EXPECT_EQ(Predicted(m, "1,0,1"), "blue");
  EXPECT_EQ(Predicted(m, "0,0,0"), "green");
  EXPECT_EQ(m.classes->training,
            (std::vector<std::vector<double>>{{10, 0, 0}, {0, 23, 0}, {0, 0, 30}}));
}

TYPED_TEST(MulticlassTest, InOrderTheFirstFiringClassDecidesAndTheLargestIsTheDefault) {
  const model::SavedModel m = Learnt<TypeParam>(SettingsFor<TypeParam>(model::ClassOrder::kOrdered),
                                                TableOf(ObviousRules()));
  using Rules = std::vector<std::string>;
  EXPECT_EQ(RulesByClass(m), (std::vector<std::pair<std::string, Rules>>{
                                 {"red", {"a "}}, {"green", {"b "}}, {"blue", {}}}));
  EXPECT_EQ(m.classes->list[m.classes->default_class].label, "blue");
  EXPECT_EQ(Predicted(m, "1,1,0"), "red");
  EXPECT_EQ(Predicted(m, "0,1,1"), "green");
  EXPECT_EQ(Predicted(m, "0,0,0"), "blue");
  // The three uncovered green rows go to the default.
  EXPECT_EQ(m.classes->training,
            (std::vector<std::vector<double>>{{10, 0, 0}, {0, 20, 3}, {0, 0, 30}}));
}

// x rows hold a and b, y rows b alone, z rows neither. In order, x's rule a covers the x
// rows, so y learns on the y and z rows alone: its rule b covers no negative. Every class
// against the others, b covers the x rows too.
TYPED_TEST(MulticlassTest, InOrderAClassLearnsOnTheRowsNotYetCoveredAgainstTheClassesAfterIt) {
  const data::RawTable raw = TableOf({{"1,1,0", "x", 5}, {"0,1,0", "y", 8}, {"0,0,0", "z", 12}});
  for (const auto& [order, y_negatives] :
       {std::pair{model::ClassOrder::kOrdered, 0.0}, std::pair{model::ClassOrder::kEach, 5.0}}) {
    const model::SavedModel m = Learnt<TypeParam>(SettingsFor<TypeParam>(order), raw);
    ASSERT_EQ(m.classes->list[1].label, "y");
    ASSERT_EQ(m.classes->list[0].num_rules, 1);
    ASSERT_EQ(m.classes->list[1].num_rules, 1);
    const model::SavedRule& y_rule = m.rules[1];
    EXPECT_EQ(m.encoding.features[y_rule.items.at(0)].name, "b");
    EXPECT_EQ(y_rule.pos_weight, 8);
    EXPECT_EQ(y_rule.neg_weight, y_negatives) << model::ClassOrderName(order);
    // The learning of y counts its rows against the classes it was learnt against.
    EXPECT_EQ(m.classes->list[1].training.Total(), order == model::ClassOrder::kOrdered ? 20 : 25);
  }
}

// Every class against the others is the binary learning of that class (-positive), rule for
// rule: the split of the one binarised table numbers the records as binarising with that
// class positive does.
TYPED_TEST(MulticlassTest, EachClassLearnsAsTheBinaryLearningOfIt) {
  std::string text = "x,noise,y\n";
  for (int i = 0; i < 150; ++i) {
    const int x = (i * 53) % 100;
    text += std::to_string(x) + "," + std::to_string((i * 37) % 11) + "," +
            (x < 30   ? "low"
             : x < 70 ? "mid"
                      : "high") +
            "\n";
  }
  const data::RawTable raw = data::ReadRawTable(text).value();
  Settings settings = SettingsFor<TypeParam>(model::ClassOrder::kEach);
  settings.bins = 4;
  settings.parallelism = 1;
  settings.seed = 7;
  // With -cv too: each class chooses its settings as its binary learning does.
  for (int folds : {0, 3}) {
    settings.cv_folds = folds;
    const model::SavedModel every = Learnt<TypeParam>(settings, raw);
    size_t first = 0;
    for (const model::SavedClass& c : every.classes->list) {
      Settings binary = settings;
      binary.class_order.reset();
      binary.positive = c.label;
      data::BinarizedTable table = BinarizeWith(binary, raw).value();
      const model::SavedModel alone =
          tuning::Learn<TypeParam>(binary, table, &raw, IgnoreWarnings).value();
      const std::vector<model::SavedRule> rules(every.rules.begin() + first,
                                                every.rules.begin() + first + c.num_rules);
      first += c.num_rules;
      EXPECT_EQ(rules, alone.rules) << c.label << ", " << folds << " folds";
      EXPECT_EQ(c.selection, alone.selection) << c.label << ", " << folds << " folds";
    }
  }
}

// The classes learn side by side on the threads; what each learns does not depend on them.
TYPED_TEST(MulticlassTest, TheSameModelWithAnyThreads) {
  std::vector<Rows> rows = ObviousRules();
  rows.push_back({"1,1,0", "red", 3});
  rows.push_back({"0,1,1", "blue", 4});
  Settings settings = SettingsFor<TypeParam>(model::ClassOrder::kEach);
  std::vector<model::SavedRule> first;
  for (int threads : {1, 2, 5}) {
    settings.parallelism = threads;
    const model::SavedModel m = Learnt<TypeParam>(settings, TableOf(rows));
    if (threads == 1) first = m.rules;
    EXPECT_EQ(m.rules, first) << threads << " threads";
  }
}

TYPED_TEST(MulticlassTest, WeightsOrderTheClassesAndCountInTheirRows) {
  Settings settings = SettingsFor<TypeParam>(model::ClassOrder::kOrdered);
  settings.weight_column = "w";
  // Red's 10 rows weigh 5 each: red is now the largest class and the default.
  const model::SavedModel m = Learnt<TypeParam>(
      settings,
      TableOf({{"1,0,0", "red", 10, "5"}, {"0,1,0", "green", 20}, {"0,0,1", "blue", 30}}));
  std::vector<std::pair<std::string, double>> listed;
  for (const model::SavedClass& c : m.classes->list) listed.emplace_back(c.label, c.weight);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, double>>{
                        {"green", 20}, {"blue", 30}, {"red", 50}}));
  EXPECT_EQ(m.classes->list[m.classes->default_class].label, "red");
}

TYPED_TEST(MulticlassTest, AClassOfOneRowIsLearntAndListedFirst) {
  std::vector<Rows> rows = ObviousRules();
  rows.push_back({"1,1,1", "purple", 1});
  for (model::ClassOrder order : {model::ClassOrder::kEach, model::ClassOrder::kOrdered}) {
    const model::SavedModel m = Learnt<TypeParam>(SettingsFor<TypeParam>(order), TableOf(rows));
    ASSERT_EQ(m.classes->list.size(), 4u);
    EXPECT_EQ(m.classes->list[0].label, "purple");
    EXPECT_EQ(m.classes->list[0].weight, 1);
  }
}

TYPED_TEST(MulticlassTest, InOrderCrossValidationChoosesOneSettingForEveryClass) {
  Settings settings = SettingsFor<TypeParam>(model::ClassOrder::kOrdered);
  settings.cv_folds = 3;
  for (const tuning::Metric metric : {Metric::kAccuracy, Metric::kF1, Metric::kBalanced}) {
    settings.metric = metric;
    const model::SavedModel m = Learnt<TypeParam>(settings, TableOf(ObviousRules()));
    ASSERT_TRUE(m.selection.has_value());
    EXPECT_EQ(m.selection->folds, 3);
    EXPECT_EQ(m.selection->metric, MetricName(metric));
    EXPECT_EQ(m.selection->settings.size(), Grid<TypeParam>(settings, false).size());
    // Every setting finds the obvious rules on every fold; only the three uncovered green
    // rows, which go to the default blue, are missed.
    EXPECT_THAT(m.selection->settings[0].fold_scores, Each(Gt(0.9)));
    EXPECT_EQ(m.classes->training,
              (std::vector<std::vector<double>>{{10, 0, 0}, {0, 20, 3}, {0, 0, 30}}));
    for (const model::SavedClass& c : m.classes->list) EXPECT_FALSE(c.selection.has_value());
  }
}

TYPED_TEST(MulticlassTest, EveryClassAgainstTheOthersChoosesItsOwnSettings) {
  Settings settings = SettingsFor<TypeParam>(model::ClassOrder::kEach);
  settings.cv_folds = 3;
  // With cuts from the labels too, whose folds share the cuts of the table every class
  // learns on.
  for (data::CutMethod cuts : {data::CutMethod::kQuantile, data::CutMethod::kRanked}) {
    settings.columns.cuts = cuts;
    const model::SavedModel m = Learnt<TypeParam>(settings, TableOf(ObviousRules()));
    EXPECT_FALSE(m.selection.has_value()) << "no setting is shared";
    for (const model::SavedClass& c : m.classes->list) {
      ASSERT_TRUE(c.selection.has_value()) << c.label;
      EXPECT_EQ(c.selection->folds, 3) << c.label;
      EXPECT_EQ(c.selection->settings.size(), Grid<TypeParam>(settings, false).size())
          << c.label;
    }
    EXPECT_EQ(m.classes->training,
              (std::vector<std::vector<double>>{{10, 0, 0}, {0, 23, 0}, {0, 0, 30}}));
  }
}

// With a small miscoverage penalty p's rule a covers the r rows too: q, learnt against r on the
// rows not yet covered, has no negatives left and learns no rules instead of failing.
TYPED_TEST(MulticlassTest, AClassWithNothingLeftToTellApartLearnsNoRules) {
  Settings settings = SettingsFor<TypeParam>(model::ClassOrder::kOrdered);
  settings.beta_neg = 0.1;
  const model::SavedModel m = Learnt<TypeParam>(
      settings, TableOf({{"1,0,0", "p", 2}, {"0,1,0", "q", 4}, {"1,0,1", "r", 6}}));
  ASSERT_EQ(m.classes->list.size(), 3u);
  EXPECT_EQ(m.classes->list[0].num_rules, 1);
  EXPECT_EQ(m.classes->list[1].label, "q");
  EXPECT_EQ(m.classes->list[1].num_rules, 0);
  EXPECT_EQ(m.classes->list[1].training, (model::Confusion{0, 0, 4, 0}));
}

TEST(ClassFoldsTest, EveryFoldHoldsItsShareOfEveryClass) {
  // Classes of 7, 5 and 3 records, interleaved.
  std::vector<int> of_record;
  for (int c : {0, 1, 0, 2, 0, 1, 0, 1, 2, 0, 1, 0, 2, 1, 0}) of_record.push_back(c);
  const int k = 3;
  const std::vector<int> folds = ClassFolds(of_record, 3, k);
  std::vector<std::vector<int>> count(3, std::vector<int>(k, 0));
  std::vector<int> size(k, 0);
  for (size_t id = 0; id < folds.size(); ++id) {
    ASSERT_GE(folds[id], 0);
    ASSERT_LT(folds[id], k);
    ++count[of_record[id]][folds[id]];
    ++size[folds[id]];
  }
  for (const std::vector<int>& per_fold : count) {
    EXPECT_LE(*std::max_element(per_fold.begin(), per_fold.end()) -
                  *std::min_element(per_fold.begin(), per_fold.end()),
              1);
  }
  EXPECT_EQ(size, (std::vector<int>{5, 5, 5})) << "each class starts where the last left off";
  EXPECT_EQ(ClassFolds(of_record, 3, k), folds) << "the same every run";
}

TEST(BinarizeForClassesTest, WhichLabelsLearnEveryClass) {
  const Settings defaults = SettingsFor<lattice::Coverage>(model::ClassOrder::kEach);
  struct Case {
    const char* labels;  // the label of each row, in turn
    const char* positive;
    bool asked;         // -multiclass given
    size_t classes;     // 0: a binary learning
    const char* error;  // empty: none
  };
  const Case cases[] = {
      {"a b c", "", false, 3, ""},
      {"a b", "", false, 0, ""},     // two values learn as always
      {"a b", "", true, 2, ""},      // unless every class is asked for
      {"1 0 2", "1", false, 0, ""},  // -positive keeps its binary meaning
      {"a b c", "a", true, 0, "-multiclass learns every class, -positive one"},
      {"a a", "", true, 0, "-multiclass needs a label of two values or more"},
  };
  for (const Case& c : cases) {
    std::string text = "x,y\n";
    int i = 0;
    std::istringstream labels(c.labels);
    for (std::string label; labels >> label;) {
      text += std::to_string(i++ % 2) + "," + label + "\n";
    }
    Settings s = defaults;
    s.positive = c.positive;
    if (!c.asked) s.class_order.reset();
    ClassTable classes;
    absl::StatusOr<data::BinarizedTable> table =
        BinarizeForClasses(s, data::ReadRawTable(text).value(), &classes);
    if (*c.error != '\0') {
      EXPECT_THAT(table.status().message(), HasSubstr(c.error)) << c.labels;
      continue;
    }
    ASSERT_TRUE(table.ok()) << c.labels << ": " << table.status();
    EXPECT_EQ(classes.labels.size(), c.classes) << c.labels;
    if (c.classes > 0) {
      EXPECT_EQ(classes.of_record.size(), table->rows.size()) << c.labels;
    }
  }
}

TEST(BinarizeForClassesTest, RankedCutsKeepTheThresholdsBetweenClassesThatQuantilesMiss) {
  // a on x = 0..59, b on 60..69, c on 70..79: the quantiles fall inside a, while the cuts
  // from the labels fall where b and c start.
  std::string text = "x,y\n";
  for (int x = 0; x < 80; ++x) {
    text += std::to_string(x) + "," + (x < 60 ? "a" : x < 70 ? "b" : "c") + "\n";
  }
  const data::RawTable raw = data::ReadRawTable(text).value();
  const auto cuts_with = [&](data::CutMethod method) {
    Settings s = SettingsFor<lattice::Coverage>(model::ClassOrder::kEach);
    s.columns.cuts = method;
    ClassTable classes;
    const absl::StatusOr<data::BinarizedTable> table = BinarizeForClasses(s, raw, &classes);
    EXPECT_TRUE(table.ok()) << table.status();
    return table.ok() ? table->encoding.columns.at(0).cuts : std::vector<double>{};
  };
  EXPECT_THAT(cuts_with(data::CutMethod::kQuantile), Each(Lt(59)));
  for (data::CutMethod method : {data::CutMethod::kLabel, data::CutMethod::kRanked}) {
    EXPECT_EQ(cuts_with(method), (std::vector<double>{59.5, 69.5})) << CutMethodName(method);
  }
}

TEST(BinarizeForClassesTest, ALabelOfTwoHundredValuesIsRefused) {
  std::string text = "x,y\n";
  for (int i = 0; i < 200; ++i) text += std::to_string(i % 2) + ",id" + std::to_string(i) + "\n";
  Settings s = SettingsFor<lattice::Coverage>(model::ClassOrder::kEach);
  ClassTable classes;
  const absl::StatusOr<data::BinarizedTable> table =
      BinarizeForClasses(s, data::ReadRawTable(text).value(), &classes);
  EXPECT_THAT(table.status().message(), HasSubstr("holds 200 distinct labels"));
}

}  // namespace
}  // namespace tuning
