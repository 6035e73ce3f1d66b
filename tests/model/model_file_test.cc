/*
 * Checks that a saved model survives the trip through its JSON document and that a damaged
 * document is refused with a precise message. Sample and SampleClasses build a model in memory,
 * ModelJson writes it and ParseModel reads it back for comparison. The refusal tests take that
 * written text, change one spot with Edited and match the error. Those edits search for exact
 * text, indentation and number format included, so a change to the samples or to the layout of the
 * JSON has to be carried into the search strings.
 */
#include "model/model_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace model {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A model of two classes with what is easily lost in writing: labels with > in them, a category
// with a comma and one with quotes, fractional weights. The features get the ids 0 to 5 in the
// order listed, and the rules refer to them by id: rule 0 is age > 37 and job = "a,b". Many tests
// below edit the JSON of this model by its literal values, such as 12.5 or 24.5.
SavedModel Sample() {
  SavedModel m;
  m.program = "tarvel";
  m.options = {{"k", "16"}, {"t", "1s"}, {"positive", ">50K"}};
  m.encoding.label = "income";
  m.encoding.rule.positive = ">50K";
  m.encoding.weight = "w";
  m.encoding.columns = {{"age", data::ColumnKind::kNumeric, {24.5, 37}, {}},
                        {"job", data::ColumnKind::kCategorical, {}, {"a,b", "say \"hi\""}},
                        {"flag", data::ColumnKind::kBinary, {}, {}}};
  m.encoding.features = {data::MakeFeature("age", data::FeatureTest::kAtMost, 24.5),
                         data::MakeFeature("age", data::FeatureTest::kAbove, 37),
                         data::MakeFeature("job", data::FeatureTest::kEquals, 0, "a,b"),
                         data::MakeFeature("flag", data::FeatureTest::kOne),
                         data::MakeFeature("flag", data::FeatureTest::kZero),
                         data::MakeFeature("job", data::FeatureTest::kNotEquals, 0, "a,b")};
  // The first rule with the near counts of a model learnt today, the others as in older files.
  m.rules = {{{1, 2}, 12.5, 3, {2, 1}, {5, 0.5}}, {{3}, 4, 0.25}, {{4, 5}, 1, 0}};
  // A third has no finite binary or decimal form, so it comes back equal only if enough digits are
  // written.
  m.objective = 1.0 / 3;
  m.training = {16.5, 3.25, 2, 100};
  return m;
}

// Compares two models field by field, so that a failure names the field that differs. The
// objective, the classes, the selection and the option items are left to the callers; the
// objective may be NaN, which is unequal even to itself. A failed ASSERT leaves this helper only,
// and the calling test goes on.
void ExpectSameModel(const SavedModel& a, const SavedModel& b) {
  EXPECT_EQ(a.program, b.program);
  EXPECT_EQ(a.options, b.options);
  EXPECT_EQ(a.encoding.label, b.encoding.label);
  EXPECT_EQ(a.encoding.rule.positive, b.encoding.rule.positive);
  EXPECT_EQ(a.encoding.negative, b.encoding.negative);
  EXPECT_EQ(a.encoding.weight, b.encoding.weight);
  // The loop indexes both lists by the length of the first, so unequal lengths have to stop here.
  ASSERT_EQ(a.encoding.columns.size(), b.encoding.columns.size());
  for (size_t i = 0; i < a.encoding.columns.size(); ++i) {
    EXPECT_EQ(a.encoding.columns[i].name, b.encoding.columns[i].name);
    EXPECT_EQ(a.encoding.columns[i].kind, b.encoding.columns[i].kind);
    EXPECT_EQ(a.encoding.columns[i].cuts, b.encoding.columns[i].cuts);
    EXPECT_EQ(a.encoding.columns[i].categories, b.encoding.columns[i].categories);
    EXPECT_EQ(a.encoding.columns[i].scale, b.encoding.columns[i].scale);
  }
  ASSERT_EQ(a.encoding.features.size(), b.encoding.features.size());
  for (size_t i = 0; i < a.encoding.features.size(); ++i) {
    EXPECT_EQ(a.encoding.features[i].name, b.encoding.features[i].name);
    EXPECT_EQ(a.encoding.features[i].test, b.encoding.features[i].test);
    EXPECT_EQ(a.encoding.features[i].cut, b.encoding.features[i].cut);
    EXPECT_EQ(a.encoding.features[i].value, b.encoding.features[i].value);
    EXPECT_EQ(a.encoding.features[i].scale, b.encoding.features[i].scale);
  }
  ASSERT_EQ(a.rules.size(), b.rules.size());
  for (size_t i = 0; i < a.rules.size(); ++i) {
    EXPECT_EQ(a.rules[i].items, b.rules[i].items);
    EXPECT_EQ(a.rules[i].pos_weight, b.rules[i].pos_weight);
    EXPECT_EQ(a.rules[i].neg_weight, b.rules[i].neg_weight);
    EXPECT_EQ(a.rules[i].near_pos, b.rules[i].near_pos);
    EXPECT_EQ(a.rules[i].near_neg, b.rules[i].near_neg);
  }
  EXPECT_EQ(a.training, b.training);
}

TEST(ModelFileTest, ReadsBackWhatItWrites) {
  const SavedModel m = Sample();
  absl::StatusOr<SavedModel> back = ParseModel(ModelJson(m).value());
  ASSERT_TRUE(back.ok()) << back.status().message();
  ExpectSameModel(back.value(), m);
  // Exact equality on purpose: a value rounded in the last digit would pass a comparison with
  // tolerance.
  EXPECT_EQ(back.value().objective, m.objective) << "doubles keep every bit";
}

TEST(ModelFileTest, TheEncodingAloneReadsBackAsTheModelFileHoldsIt) {
  const SavedModel m = Sample();
  absl::StatusOr<std::string> text = EncodingText(m.encoding);
  ASSERT_TRUE(text.ok()) << text.status().message();
  // The model file's "encoding" object, on one line.
  EXPECT_THAT(ModelJson(m).value(), HasSubstr("\"label\": \"income\""));
  // The model file spreads the same object over many indented lines, so the encoding text needs
  // its own check for being a single line.
  EXPECT_EQ(text->find('\n'), std::string::npos);
  absl::StatusOr<data::Encoding> back = ParseEncoding(*text);
  ASSERT_TRUE(back.ok()) << back.status().message();
  EXPECT_EQ(*back, m.encoding);
  // Valid JSON of the wrong shape and text that is no JSON get different messages.
  EXPECT_THAT(ParseEncoding("{\"label\": 3}").status().message(), HasSubstr("bad encoding"));
  EXPECT_THAT(ParseEncoding("[").status().message(), HasSubstr("not JSON"));
}

TEST(ModelFileTest, DateAndDurationColumnsKeepTheirScale) {
  SavedModel m = Sample();
  for (const data::NumberScale scale : {data::NumberScale::kDate, data::NumberScale::kDuration}) {
    const std::string name(data::ScaleName(scale));
    // The number counts days from 1970-01-01: 18336 is 2020-03-15 and the half is noon, which
    // gives the name date>2020-03-15T12:00 expected below. The column takes its name from the
    // scale, so each pass of the loop adds a separate column.
    m.encoding.columns.push_back({name, data::ColumnKind::kNumeric, {18336.5}, {}, scale});
    m.encoding.features.push_back(
        data::MakeFeature(name, data::FeatureTest::kAbove, 18336.5, "", scale));
  }
  const std::string json = ModelJson(m).value();
  EXPECT_THAT(json, HasSubstr("\"date>2020-03-15T12:00\""));
  absl::StatusOr<SavedModel> back = ParseModel(json);
  ASSERT_TRUE(back.ok()) << back.status().message();
  ExpectSameModel(back.value(), m);
  EXPECT_THAT(ModelJson(Sample()).value(), Not(HasSubstr("scale"))) << "plain numbers say nothing";
}

TEST(ModelFileTest, ObjectivesThatJsonCannotHoldGoAsText) {
  // JSON has no literal for NaN or the infinities, so each of the three has to travel as a string
  // and become a double again.
  for (double v : {std::nan(""), -HUGE_VAL, HUGE_VAL}) {
    SavedModel m = Sample();
    m.objective = v;
    absl::StatusOr<SavedModel> back = ParseModel(ModelJson(m).value());
    ASSERT_TRUE(back.ok()) << back.status().message();
    // NaN fails any equality test, so whether both sides are NaN is compared first and the value
    // only for the infinities.
    EXPECT_EQ(std::isnan(back.value().objective), std::isnan(v));
    if (!std::isnan(v)) {
      EXPECT_EQ(back.value().objective, v);
    }
  }
}

// Replaces the first occurrence of from in text.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // An edit that matches nothing would leave the document valid and its test checking the wrong
  // thing, so it counts as a failure here. The test below for npos is still needed, since EXPECT
  // does not return and replace would throw on that position.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Three classes over Sample's encoding: the first two with rules, the third the default.
SavedModel SampleClasses() {
  SavedModel m = Sample();
  // With several classes the labels are in the list of classes, so the encoding names no positive
  // one.
  m.encoding.rule.positive.reset();
  m.training = {};  // each class keeps its own
  // The third number of each entry is its share of the rules: 2 + 1 + 0 covers the 3 rules of
  // Sample, with none for the default class. The matrix agrees with the weights, each row summing
  // to its class's weight: 3 + 0 + 1 = 4 for low, 0 + 4 + 4 = 8 for mid, 24.5 for high.
  m.classes = SavedClasses{ClassOrder::kOrdered,
                           {{"low", 4, 2, 1.5, 0.25, {12, 3, 1, 20}},
                            {"mid", 8, 1, 2, std::nan(""), {4, 0.25, 4, 7}},
                            {"high", 24.5, 0, 0, 0, {}}},
                           2,
                           20,
                           3.5,
                           {{3, 0, 1}, {0, 4, 4}, {0.5, 0, 24}}};
  m.selection = SavedSelection{"accuracy", 3, {{"-k 4", {0.5, 1, 0.75}, {2, 1, 3}}}, 0};
  return m;
}

TEST(ModelFileTest, ClassesReadBackWhatTheyWrite) {
  const SavedModel m = SampleClasses();
  const std::string text = ModelJson(m).value();
  // The list of classes is what raises the version; the binary sample is written as version 1.
  EXPECT_THAT(text, HasSubstr("\"version\": 2"));
  absl::StatusOr<SavedModel> back = ParseModel(text);
  ASSERT_TRUE(back.ok()) << back.status().message();
  ExpectSameModel(back.value(), m);
  // Has to stop the test when the classes are absent, because the lines below dereference them.
  ASSERT_TRUE(back->classes.has_value());
  // NaN compares unequal to itself: mid's maximised value is checked apart.
  EXPECT_TRUE(std::isnan(back->classes->list[1].maximised));
  const SavedClasses& expected = *m.classes;
  EXPECT_EQ(back->classes->order, expected.order);
  EXPECT_EQ(back->classes->default_class, expected.default_class);
  EXPECT_EQ(back->classes->default_pos, expected.default_pos);
  EXPECT_EQ(back->classes->default_neg, expected.default_neg);
  EXPECT_EQ(back->classes->training, expected.training);
  EXPECT_EQ(back->selection, m.selection);
  for (size_t k = 0; k < expected.list.size(); ++k) {
    const SavedClass& got = back->classes->list[k];
    EXPECT_EQ(got.label, expected.list[k].label);
    EXPECT_EQ(got.weight, expected.list[k].weight);
    EXPECT_EQ(got.num_rules, expected.list[k].num_rules);
    EXPECT_EQ(got.objective, expected.list[k].objective);
    EXPECT_EQ(got.training, expected.list[k].training);
  }
  // A binary model stays a document of version 1 without classes.
  EXPECT_THAT(ModelJson(Sample()).value(), Not(HasSubstr("classes")));
}

TEST(ModelFileTest, HowUncoveredRowsAreDecidedReadsBack) {
  // A model of the default decision says nothing, as files written before the choice.
  SavedModel m = SampleClasses();
  EXPECT_THAT(ModelJson(m).value(), Not(HasSubstr("uncovered")));
  // A document without the field reads as the default decision, which keeps files without it
  // meaning the same.
  EXPECT_EQ(ParseModel(ModelJson(m).value())->classes->uncovered, Uncovered::kDefault);
  m.classes->uncovered = Uncovered::kNearest;
  const std::string text = ModelJson(m).value();
  EXPECT_THAT(text, HasSubstr("\"uncovered\": \"nearest\""));
  EXPECT_EQ(ParseModel(text)->classes->uncovered, Uncovered::kNearest);
  // A value outside the known ones is an error; it does not fall back to the default decision.
  const absl::StatusOr<SavedModel> bad = ParseModel(Edited(text, "\"nearest\"", "\"near\""));
  EXPECT_THAT(bad.status().message(), HasSubstr("unknown prediction of uncovered rows \"near\""));
}

TEST(ModelFileTest, ClassesThatDisagreeAreRefused) {
  // Each case breaks one agreement within an otherwise valid document: the default must be a
  // listed label, labels must be unique, the matrix must be square. The training case drops the
  // leading 3.0 from the matrix's first row, leaving 2 columns for 3 classes.
  const std::string good = ModelJson(SampleClasses()).value();
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {Edited(good, "\"default\": \"high\"", "\"default\": \"top\""),
       "the default class \"top\" is not listed"},
      {Edited(good, "\"label\": \"mid\"", "\"label\": \"low\""), "class \"low\" is listed twice"},
      {Edited(good, "\"order\": \"ordered\"", "\"order\": \"random\""),
       "unknown class order \"random\""},
      {Edited(good, "\"training\": [\n      [\n        3.0,", "\"training\": [\n      [\n"),
       "must have a column per class (3)"},
      {Edited(good, "\"rows\": 8.0", "\"rows\": -8.0"), "must not be negative"},
  };
  for (const auto& c : cases) {
    absl::StatusOr<SavedModel> got = ParseModel(c.text);
    ASSERT_FALSE(got.ok()) << c.want;
    EXPECT_THAT(got.status().message(), HasSubstr(c.want));
  }
}

TEST(ModelFileTest, BadDocumentsAreOneLineErrors) {
  // The cases go from text that is no JSON, through JSON that is no model, to a model with one bad
  // field. Raising the version to 2 is such a fault too: the document then has to have classes,
  // and this one has none.
  const std::string good = ModelJson(Sample()).value();
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "not JSON"},
      {"{\"format\": ", "not JSON"},
      {"Rule 0: [1] <=> a\n", "not JSON"},
      {"[1, 2]", "not a model file"},
      {Edited(good, "rule-set-model", "something-else"), "not a model file"},
      {Edited(good, "\"version\": 1", "\"version\": 3"), "version 3 is not supported"},
      // A document of several classes holds them apart from the rules.
      {Edited(good, "\"version\": 1", "\"version\": 2"), "classes"},
      {Edited(good, "\"features\": [\n        1,", "\"features\": [\n        7,"),
       "rule 0 names feature 7, but the model has 6 features"},
      {Edited(good, "\"features\": [\n        1,", "\"features\": [\n        -1,"),
       "names feature -1"},
      {Edited(good, "\"column\": \"flag\"", "\"column\": \"gone\""), "does not match"},
      {Edited(good, "\"test\": \"=\"", "\"test\": \"~\""), "unknown feature test \"~\""},
      {Edited(good, "\"label\"", "\"lable\""), "label"},
      {Edited(good, "\"cut\": 24.5", "\"cut\": \"x\""), "bad model file"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<SavedModel> got = ParseModel(c.text);
    // Stops the test if the document was accepted, as there would be no error message to look at.
    ASSERT_FALSE(got.ok()) << c.want;
    EXPECT_THAT(got.status().message(), HasSubstr(c.want));
    // Checked for each case, since a parser's own message or a quoted value could bring in a line
    // break.
    EXPECT_EQ(got.status().message().find('\n'), std::string::npos) << got.status().message();
  }
}

// Every value must be of its type and in range; the error names the field, quotes what it
// found and cuts it short, and stays one line whatever the file holds.
TEST(ModelFileTest, ValuesOfTheWrongTypeOrRangeNameTheirField) {
  const std::string good = ModelJson(Sample()).value();
  // The encoding has a "features" key too, but its entries are objects; the 1 after the bracket is
  // what makes this match the items of rule 0.
  const std::string first_id = "\"features\": [\n        1,";
  // Puts v in the place of rule 0's first feature id. The large ids are picked for narrowing:
  // 4294967297 is 2^32 + 1, which cut to 32 bits would be the valid id 1, and 18446744073709551616
  // is 2^64, one more than the largest 64-bit integer, so it arrives as a double.
  const auto id = [&](const std::string& v) {
    return Edited(good, first_id, "\"features\": [\n        " + v + ",");
  };
  // Used twice: inside an array, where the message says just "an array" and repeats none of it,
  // and as a feature test, where the message quotes its beginning.
  const std::string long_value(100'000, 'x');
  // Where a whole array or object is replaced, the old one is kept under the key "x", which the
  // reader passes over. The document thus stays valid JSON and the wrong type is the one thing
  // left to report.
  struct Case {
    std::string text;
    std::string want;  // the whole line
  } cases[] = {
      {id("4294967297"),
       "rules[0].features[0]: rule 0 names feature 4294967297, but the model has 6 features"},
      {id("18446744073709551616"),
       "rules[0].features[0]: must be an integer, not 1.8446744073709552e+19"},
      {id("20.9"), "rules[0].features[0]: must be an integer, not 20.9"},
      {id("true"), "rules[0].features[0]: must be an integer, not true"},
      {id("\"1\""), "rules[0].features[0]: must be an integer, not \"1\""},
      {Edited(good, "\"version\": 1", "\"version\": 4294967297"),
       "model format version 4294967297 is not supported (this program reads versions 1 and 2)"},
      {Edited(good, "\"version\": 1", "\"version\": 1.9"), "version: must be an integer, not 1.9"},
      {Edited(good, "\"version\": 1", "\"version\": 2e23"),
       "version: must be an integer, not 2e+23"},
      {Edited(good, "\"rules\": [", "\"rules\": null, \"x\": ["),
       "rules: must be an array, not null"},
      {Edited(good, "\"rules\": [", "\"rules\": {}, \"x\": ["),
       "rules: must be an array, not an object"},
      {Edited(good, "\"encoding\": {", "\"encoding\": [], \"x\": {"),
       "encoding: must be an object, not an array"},
      {Edited(good, "\"pos\": 12.5", "\"pos\": false"),
       "rules[0].pos: must be a number, not false"},
      {Edited(good, "\"neg\": 3.0", "\"nag\": 3.0"), "rules[0].neg: missing"},
      {Edited(good, "\"cut\": 24.5", "\"cut\": \"x\""),
       "encoding.features[0].cut: must be a number, not \"x\""},
      {Edited(good, "\"cut\": 24.5", "\"cut\": 1e999"), "a number is too large for a double"},
      {Edited(good, "\"label\": \"income\"", "\"label\": 3"),
       "encoding.label: must be a string, not 3"},
      {Edited(good, "\"k\": \"16\"", "\"k\": 16"), "options.k: must be a string, not 16"},
      {Edited(good, "24.5,\n          37.0", "24.5,\n          [37.0]"),
       "encoding.columns[0].cuts[1]: must be a number, not an array"},
      {Edited(good, "\"objective\": 0.3333333333333333", "\"objective\": \"x\\nfake line\""),
       "objective: must be a number, \"NaN\", \"+Inf\" or \"-Inf\", not \"x\\nfake line\""},
      {Edited(good, "\"test\": \"=\"", "\"test\": \"~\\n\""),
       "encoding.features[2].test: unknown feature test \"~\\n\""},
      {Edited(good, "\"program\": \"tarvel\"", "\"program\": [\"" + long_value + "\"]"),
       "program: must be a string, not an array"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<SavedModel> got = ParseModel(c.text);
    ASSERT_FALSE(got.ok()) << c.want;
    // Compared whole, not by a part, so the path of the field, the value as quoted and the absence
    // of any further text are all fixed.
    EXPECT_EQ(got.status().message(), "bad model file: " + c.want);
  }
  // A long value is cut short in the message.
  absl::StatusOr<SavedModel> got =
      ParseModel(Edited(good, "\"test\": \"=\"", "\"test\": \"" + long_value + "\""));
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.status().message(),
              HasSubstr("encoding.features[2].test: unknown feature test \"xxx"));
  // The value has 100,000 characters, so the bound fails clearly if it is quoted in full.
  EXPECT_LT(got.status().message().size(), 200u);
}

// Nesting is refused while parsing, before anything walks it (60,000 levels overflowed the
// stack).
TEST(ModelFileTest, DeepNestingIsRefused) {
  const int levels = 60'000;
  // The nesting hangs under a key the reader has no use for, in a document with the right format
  // and version. Depth must therefore be refused even where the value would be ignored.
  std::string objects = "{\"format\": \"rule-set-model\", \"x\": ";
  for (int i = 0; i < levels; ++i) objects += "{\"a\": ";
  objects += "1" + std::string(levels, '}') + ", \"version\": 1}";
  // The same depth in arrays, under a key that is read. The brackets balance, so the text is
  // well-formed and depth is what the message must name, not the wrong type of "program".
  const std::string arrays =
      "{\"format\": \"rule-set-model\", \"program\": " + std::string(levels, '[') +
      std::string(levels, ']') + "}";
  for (const std::string& text : {objects, arrays}) {
    absl::StatusOr<SavedModel> got = ParseModel(text);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.status().message(), "bad model file: nested deeper than 64 levels");
  }
}

TEST(ModelFileTest, TooManyRulesAreRefused) {
  // Small rules, so that the document stays small.
  std::string rules = "\"rules\": [";
  // The bound is inclusive, which makes kMaxRules + 1 = 100001 rules, the smallest number that is
  // too many.
  for (size_t i = 0; i <= kMaxRules; ++i) {
    // A comma goes before each rule but the first, as JSON allows none after the last.
    rules += std::string(i ? "," : "") + "{\"features\": [], \"pos\": 0, \"neg\": 0}";
  }
  // The new list takes the place of Sample's rules, which move to the unread key "x" to keep the
  // document well-formed.
  const std::string text =
      Edited(ModelJson(Sample()).value(), "\"rules\": [", rules + "], \"x\": [");
  absl::StatusOr<SavedModel> got = ParseModel(text);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.status().message(),
            "bad model file: rules: 100001 rules, more than the 100000 a model may hold");
}

// Values of the right type that no learning makes: applied, they would give probabilities
// outside [0, 1], every row one class, or rules other than the ones the file shows.
TEST(ModelFileTest, ValuesNoLearningMakesAreRefused) {
  // Sample has neither a negative label nor a selection, and some of the edits below need one to
  // change.
  SavedModel with_negative = Sample();
  with_negative.encoding.negative = "<=50K";
  with_negative.selection = SavedSelection{"accuracy", 3, {{"-k 1", {1, 1, 0.5}, {1, 1, 1}}}, 0};
  const std::string good = ModelJson(with_negative).value();
  // Here the positive label is absent and the negative one is "0", for the case in which the
  // positive label is implied.
  SavedModel unlabelled = Sample();
  unlabelled.encoding.rule.positive.reset();
  unlabelled.encoding.negative = "0";
  const std::string ones = ModelJson(unlabelled).value();
  // Several cases set two parts of the file against each other. A rule lists its features by id
  // and by name, and both must agree; near counts need one number per condition, so taking 5.0 out
  // leaves 1 for 2 conditions; near_pos without near_neg is refused, though a rule may lack both,
  // as rules 1 and 2 do. Feature columns must differ from each other and from the label and weight
  // columns.
  struct Case {
    std::string text;
    std::string want;  // the whole line
  } cases[] = {
      {Edited(good, "\"pos\": 12.5", "\"pos\": -12.5"),
       "rules[0].pos: must not be negative, not -12.5"},
      {Edited(good, "\"neg\": 0.25", "\"neg\": -1"), "rules[1].neg: must not be negative, not -1"},
      {Edited(good, "\"true_positives\": 16.5", "\"true_positives\": -0.5"),
       "training.true_positives: must not be negative, not -0.5"},
      {Edited(good, "\"true_negatives\": 100.0", "\"true_negatives\": -100"),
       "training.true_negatives: must not be negative, not -100"},
      {Edited(good, "\"negative\": \"<=50K\"", "\"negative\": \">50K\""),
       "encoding.negative: the label \">50K\" of the negative rows is the positive label"},
      // Without a positive label the positive rows are those labelled 1.
      {Edited(ones, "\"negative\": \"0\"", "\"negative\": \"1\""),
       "encoding.negative: the label \"1\" of the negative rows is the positive label"},
      {Edited(good, "\"names\": [\n        \"age>37\"", "\"names\": [\n        \"age<=37\""),
       "rules[0].names[0]: rule 0 names feature 1 \"age<=37\", but that feature is \"age>37\""},
      {Edited(good, "\"names\": [\n        \"flag\"\n      ]", "\"names\": []"),
       "rules[1].names: rule 1 lists 0 names for its 1 features"},
      {Edited(good, "\"names\": [\n        \"flag\"\n      ]", "\"names\": [3]"),
       "rules[1].names[0]: must be a string, not 3"},
      {Edited(good, "\"name\": \"flag\",\n        \"kind\"",
              "\"name\": \"age\",\n        \"kind\""),
       "encoding.columns[2].name: column \"age\" is listed twice"},
      {Edited(good, "\"name\": \"flag\",\n        \"kind\"", "\"name\": \"w\",\n        \"kind\""),
       "encoding.columns[2].name: column \"w\" is the weight column, which is no feature"},
      {Edited(good, "\"name\": \"age\",\n        \"kind\"",
              "\"name\": \"income\",\n        \"kind\""),
       "encoding.columns[0].name: column \"income\" is the label column, which is no feature"},
      {Edited(good, "\"near_pos\": [\n        2.0,", "\"near_pos\": [\n        -2.0,"),
       "rules[0].near_pos[0]: must not be negative, not -2"},
      {Edited(good, "\"near_neg\": [\n        5.0,", "\"near_neg\": ["),
       "rules[0].near_neg: rule 0 has 1 counts for its 2 conditions"},
      {Edited(good, "\"near_neg\": [", "\"far_neg\": ["), "rules[0].near_neg: missing"},
      {Edited(good, "\"folds\": 3", "\"folds\": 1"),
       "selection.folds: must be an integer from 2 to 2147483647, not 1"},
      // Only the list options may be arrays (of names).
      {Edited(good, "\"k\": \"16\"", "\"k\": [\"16\"]"),
       "options.k: must be a string, not an array"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<SavedModel> got = ParseModel(c.text);
    ASSERT_FALSE(got.ok()) << c.want;
    // The full message is matched, so a document refused for some other reason than the one
    // intended does not pass.
    EXPECT_EQ(got.status().message(), "bad model file: " + c.want);
  }
}

// A list option's names may hold a comma (the Python package takes any name), which the
// comma-joined text cannot say: the file then records the names as an array, and the options
// of other models stay texts as before.
TEST(ModelFileTest, ListOptionsWhoseNamesHoldACommaAreArrays) {
  SavedModel m = Sample();
  m.options.emplace_back("na", "a,b,c");
  m.options.emplace_back("ignore", "x,y");
  // Just "na" needs its items listed: "a,b,c" would otherwise split into three names instead of
  // "a,b" and "c". The names of "ignore" have no comma, so its text x,y is enough.
  m.option_items = {{"na", {"a,b", "c"}}};
  const std::string text = ModelJson(m).value();
  EXPECT_THAT(text, HasSubstr("\"na\": [\n      \"a,b\",\n      \"c\"\n    ],"));
  EXPECT_THAT(text, HasSubstr("\"ignore\": \"x,y\""));
  absl::StatusOr<SavedModel> back = ParseModel(text);
  ASSERT_TRUE(back.ok()) << back.status().message();
  // The joined text is compared as well as the items: from the array "a,b" and "c" the reader has
  // to rebuild "a,b,c".
  EXPECT_EQ(back->options, m.options);
  EXPECT_EQ(back->option_items, m.option_items);
}

TEST(ModelFileTest, TheNegativeLabelIsOptional) {
  SavedModel m = Sample();
  // An unset label leaves no key behind, not an empty string or null, and the first round-trip
  // test covers reading such a file.
  EXPECT_THAT(ModelJson(m).value(), Not(HasSubstr("\"negative\"")));
  m.encoding.negative = "<=50K";
  const std::string text = ModelJson(m).value();
  EXPECT_THAT(text, HasSubstr("\"positive\": \">50K\",\n    \"negative\": \"<=50K\""));
  absl::StatusOr<SavedModel> back = ParseModel(text);
  ASSERT_TRUE(back.ok()) << back.status().message();
  ExpectSameModel(back.value(), m);
}

// A model whose document would read back differently is not written at all.
TEST(ModelFileTest, ALossyDocumentIsNotMade) {
  struct Case {
    // A plain function pointer is enough because the lambdas capture nothing; each changes the
    // fresh sample it is given.
    void (*edit)(SavedModel*);
    std::string want;
  } cases[] = {
      {[](SavedModel* m) { m->encoding.columns[1].categories[0] = "caf\xe9"; },
       "cannot write the model: encoding.columns[1].categories[0]: not UTF-8 text"},
      {[](SavedModel* m) { m->encoding.label = "\xff"; },
       "cannot write the model: encoding.label: not UTF-8 text"},
      {[](SavedModel* m) { m->encoding.columns[0].cuts[1] = HUGE_VAL; },
       "cannot write the model: bad model file: encoding.columns[0].cuts[1]: must be a number, "
       "not null"},
  };
  for (const Case& c : cases) {
    SavedModel m = Sample();
    c.edit(&m);
    // The first two edits make text that is not UTF-8: \xe9 begins a sequence that never
    // continues, and \xff occurs in no UTF-8 text. The infinite cut would be written as null, and
    // its message carries the reader's own "bad model file" wording after the writer's.
    absl::StatusOr<std::string> made = ModelJson(m);
    ASSERT_FALSE(made.ok()) << c.want;
    EXPECT_EQ(made.status().message(), c.want);
  }
}

TEST(ModelFileTest, AFeatureOfAnUnlistedColumnIsRefused) {
  std::string text = ModelJson(Sample()).value();
  // Including "kind" in the search picks the column's entry, not a feature's. The features flag
  // and not flag keep naming the old column, which no longer exists.
  text = Edited(text, "\"name\": \"flag\",\n        \"kind\"",
                "\"name\": \"other\",\n        \"kind\"");
  absl::StatusOr<SavedModel> got = ParseModel(text);
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.status().message(), HasSubstr("reads column \"flag\", which is not listed"));
}

TEST(ModelFileTest, AMissingFileNamesIt) {
  absl::StatusOr<SavedModel> got = LoadModel("/nonexistent/model.json");
  ASSERT_FALSE(got.ok());
  // The error has to carry the path, so that someone who mistyped it sees which file was looked
  // for.
  EXPECT_THAT(got.status().message(), HasSubstr("/nonexistent/model.json"));
}

}  // namespace
}  // namespace model
