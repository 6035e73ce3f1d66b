/*
 * Checks how the text of a raw CSV table becomes a dataset of 0/1 features, plus the recipe (cuts,
 * categories, column kinds) that describes them. The first tests call the cut and naming functions
 * directly; the later ones read a text with ReadRawTable, pass it to Binarize and compare feature
 * names, record ids, notes and recipe with values worked out by hand. Record ids number the
 * positive rows first and the negative rows after them, both in table order, so an expected id is
 * often not the row number. A feature is addressed by its position, which is the same in Names, in
 * Carriers and in the dataset. The tests share no state, but those on the adult table need the
 * files under SHARED_DATA_DIR.
 */
#include "data/binarize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "data/frame_columns.h"

namespace data {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Reads and binarises a text whose label column is y, without negations. A function that returns a
// value cannot use ASSERT, so a failure is recorded with EXPECT and an empty table is returned; a
// caller that indexes into the result has to expect that.
BinarizedTable MustBinarize(std::string_view text, int bins = 5,
                            std::optional<std::string> positive = std::nullopt,
                            std::string_view weight = "", const ColumnChoices& choices = {}) {
  absl::StatusOr<RawTable> table = ReadRawTable(std::string(text));
  EXPECT_TRUE(table.ok()) << table.status().message();
  // value() on a failed status would end the whole test program, so the helper leaves before using
  // the table.
  if (!table.ok()) return {};
  absl::StatusOr<BinarizedTable> got =
      Binarize(table.value(), "y", weight, LabelRule{positive}, bins, false, choices);
  EXPECT_TRUE(got.ok()) << got.status().message();
  return got.ok() ? std::move(got).value() : BinarizedTable{};
}

// Keeps the order of the dataset, so the position of a name in this list is the index to give to
// Carriers.
std::vector<std::string> Names(const BinaryDataset& d) {
  std::vector<std::string> names;
  for (const BinaryFeature& f : d.features) names.push_back(f.name);
  return names;
}

// The records (ids) that carry feature i.
std::vector<uint32_t> Carriers(const BinaryDataset& d, int i) {
  // The ids in neg are already counted from the first positive record, so they are appended
  // without an offset. With two positives and two negatives, a feature on the first of each gives
  // 0 and 2.
  std::vector<uint32_t> ids = d.features[i].pos.ToVector();
  for (uint32_t id : d.features[i].neg.ToVector()) ids.push_back(id);
  return ids;
}

// With n sorted values, cut k of bins lies at position (n - 1) * k / (bins + 1), so bins is the
// number of cuts asked for and not the number of intervals. Fewer come back when cuts coincide or
// reach the maximum: 0, 0, 0, 0, 7 with 3 bins has positions 1, 2 and 3, which all hold 0 and
// merge into one cut.
TEST(QuantileCutsTest, InterpolatesBetweenSortedValuesAndKeepsCutsInsideTheRange) {
  struct Case {
    std::vector<double> sorted;
    int bins;
    std::vector<double> want;
    const char* why;
  } cases[] = {
      // Positions 3 * k / 4 = 0.75, 1.5, 2.25 between 1, 2, 3, 4.
      {{1, 2, 3, 4}, 3, {1.75, 2.5, 3.25}, "linear interpolation"},
      {{0, 10}, 1, {5}, "the median of two values"},
      {{0, 0, 0, 0, 7}, 3, {0}, "equal cuts merged; the minimum itself is a cut"},
      {{5, 5, 5}, 2, {}, "one distinct value: no cut below the maximum"},
      {{-1e3, -2.5, 4e2}, 1, {-2.5}, "negative and exponent numbers"},
      {{}, 3, {}, "no values"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(QuantileCuts(c.sorted, c.bins), ElementsAreArray(c.want)) << c.why;
  }
}

// A gap lies between two neighbouring distinct values, and a quantile equal to a value belongs to
// the gap above it, because the split is "at most the cut" against "above it". The replacement is
// the roundest number in the middle half of the gap: 6849 .. 7298 is 449 wide, its middle half is
// 6961.25 .. 7185.75, and 7000 is the number there with one significant digit.
TEST(ReadableCutsTest, OneRoundCutPerGapThatHoldsAQuantile) {
  struct Case {
    std::vector<double> sorted;
    std::vector<double> quantiles;
    std::vector<double> want;
    const char* why;
  } cases[] = {
      {{31, 32}, {31}, {31.5}, "a half where no whole number fits the middle half"},
      {{6849, 7298}, {7000.25}, {7000}, "one significant digit"},
      {{1.9, 3.0}, {2.9}, {2.5}, "2.2 .. 2.7 hold 2.5 and no whole number"},
      {{1069000, 1071000}, {1069000}, {1070000}, "three digits"},
      {{0.1, 0.2}, {0.1}, {0.15}, "decimals"},
      {{-5, -3}, {-4.9}, {-4}, "a negative gap"},
      {{-1, 1}, {-1}, {0}, "zero is the roundest number"},
      {{0, 114}, {0}, {60}, "the middle half is 28.5 .. 85.5"},
      {{1, 2, 3}, {1, 1.2, 1.7, 2, 2.5}, {1.5, 2.5}, "one cut per gap"},
      {{1, std::nextafter(1.0, 2.0)}, {1}, {1}, "a gap without room keeps its quantile"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(ReadableCuts(c.sorted, c.quantiles), ElementsAreArray(c.want)) << c.why;
  }
}

// A readable cut splits the training values exactly as the quantile it replaces.
TEST(ReadableCutsTest, KeepTheTrainingPartitionOfTheQuantilesOnRawAdult) {
  const std::string raw = Gunzipped(SHARED_DATA_DIR "/raw/adult.data.gz");
  absl::StatusOr<RawTable> table = ReadRawTable(raw);
  ASSERT_TRUE(table.ok()) << table.status().message();
  for (const char* column : {"age", "fnlwgt", "capital-gain", "hours-per-week"}) {
    std::vector<double> values;
    // Find gives the position of the column, which is dereferenced unchecked; a column name
    // missing from the raw table would be a mistake in the list above.
    for (std::string_view cell : table.value().columns[*table.value().Find(column)]) {
      double v;
      // Cells that do not parse as numbers are left out, as they have no place in a sorted list of
      // values.
      if (base::ParseReal(cell, &v)) values.push_back(v);
    }
    // Both the quantiles and the binary searches below need ascending values.
    std::sort(values.begin(), values.end());
    // 100000 asks for more cuts than the table has rows, so many quantiles share a gap and have to
    // collapse into one cut.
    for (int bins : {5, 50, 100000}) {
      const std::vector<double> quantiles = QuantileCuts(values, bins);
      // upper_bound counts the values at or below a cut, and two cuts with the same count split
      // the rows alike. Comparing sets of counts therefore compares partitions, whatever the cuts
      // themselves are.
      std::set<size_t> want, got;
      for (double q : quantiles)
        want.insert(std::upper_bound(values.begin(), values.end(), q) - values.begin());
      const std::vector<double> cuts = ReadableCuts(values, quantiles);
      for (double c : cuts)
        got.insert(std::upper_bound(values.begin(), values.end(), c) - values.begin());
      EXPECT_EQ(got, want) << column << " " << bins;
      // The sets hide duplicates, so the number of cuts is compared as well: two readable cuts in
      // one gap would pass the check above and fail here.
      EXPECT_EQ(cuts.size(), want.size()) << column << " " << bins << ": one cut per gap";
    }
  }
}

// The name is part of what a model file stores, so its spelling has to stay stable. 1070000 is
// written out because 1.07e+06 is longer, while 1e21 would need 22 digits.
TEST(EncodingTest, CutsArePlainDecimalsUnlessTheExponentIsShorter) {
  struct Case {
    double cut;
    std::string want;
  } cases[] = {
      {1070000, "Id>1070000"}, {31.5, "Id>31.5"},  {0.0001, "Id>0.0001"},
      {1e21, "Id>1e+21"},      {1e-7, "Id>1e-07"}, {-250000, "Id>-250000"},
  };
  for (const Case& c : cases) {
    const EncodedFeature f = MakeFeature("Id", FeatureTest::kAbove, c.cut);
    EXPECT_EQ(f.name, c.want);
    EXPECT_TRUE(IsNameOf(f, c.want));
  }
  // IsNameOf has to compare the number behind the operator and not the text, since 1070000 and
  // 1.07e+06 are the same cut in two spellings.
  EXPECT_TRUE(IsNameOf(MakeFeature("Id", FeatureTest::kAbove, 1070000), "Id>1.07e+06"))
      << "model files written before keep loading";
  // Accepting other spellings must not let another number through; this one is ten times the cut.
  EXPECT_FALSE(IsNameOf(MakeFeature("Id", FeatureTest::kAbove, 1070000), "Id>1.07e+07"));
}

// Quotes are added where the value could be misread next to the operator: at its start, at its
// end, when it is empty or when it already looks quoted. Other values keep their plain spelling,
// even with operators or quotes inside.
TEST(EncodingTest, CategoryValuesThatReadAmbiguouslyAreQuoted) {
  struct Case {
    std::string value;
    std::string want;
    const char* why;
  } cases[] = {
      {">=1000", "s=\">=1000\"", "an operator after ="},
      {"<100", "s=\"<100\"", "an operator after ="},
      {"=x", "s=\"=x\"", "== would read as one operator"},
      {"!x", "s=\"!x\"", "s=!x reads like a negation"},
      {" u", "s=\" u\"", "a leading blank is invisible"},
      {"u\t", "s=\"u\t\"", "a trailing blank is invisible"},
      {"", "s=\"\"", "an empty value"},
      {"\"q\"", "s=\"\"\"q\"\"\"", "a value that looks quoted: inner quotes doubled"},
      {"say \"hi\"", "s=say \"hi\"", "quotes inside are no ambiguity"},
      {"a<b", "s=a<b", "an operator inside is no ambiguity"},
  };
  for (const Case& c : cases) {
    const EncodedFeature f = MakeFeature("s", FeatureTest::kEquals, 0, c.value);
    EXPECT_EQ(f.name, c.want) << c.why;
    // Dropping the leading s of the wanted name and putting "s!" before the rest turns s="<100"
    // into s!="<100", so a negation follows the same quoting rule.
    EXPECT_EQ(Negation(f).name, "s!" + c.want.substr(1)) << c.why;
    // The unquoted spelling must be recognised too, although MakeFeature no longer writes it for
    // the ambiguous values.
    EXPECT_TRUE(IsNameOf(f, "s=" + c.value)) << c.why << ": model files written before load";
  }
}

// Covers the three column kinds in one table. A numeric column gives a pair of features per cut, a
// category column one feature per value, and a column of 0 and 1 a single feature that keeps the
// bare column name.
TEST(BinarizeTest, NumbersCategoriesAndZeroOneColumnsByHand) {
  // Rows (label): a 1, b 0, a 1, c 0; positives first: ids 0, 1 are rows 1 and 3.
  BinarizedTable t = MustBinarize(
      "num,cat,flag,y\n"
      "1,a,1,1\n"
      "2,b,0,0\n"
      "3,a,0,1\n"
      "4,c,1,0\n",
      /*bins=*/1);
  // num: the median of 1, 2, 3, 4 is 2.5.
  EXPECT_THAT(Names(t.dataset),
              ElementsAre("num<=2.5", "num>2.5", "cat=a", "cat=b", "cat=c", "flag"));
  EXPECT_EQ(t.dataset.num_pos, 2);
  EXPECT_EQ(t.dataset.num_neg, 2);
  // ids: 0 = row 1 (1,a,1), 1 = row 3 (3,a,0), 2 = row 2 (2,b,0), 3 = row 4 (4,c,1)
  EXPECT_THAT(Carriers(t.dataset, 0), ElementsAre(0, 2));
  // num>2.5 holds on rows 3 and 4, which are ids 1 and 3: row 3 is the second positive and row 4
  // the second negative.
  EXPECT_THAT(Carriers(t.dataset, 1), ElementsAre(1, 3));
  EXPECT_THAT(Carriers(t.dataset, 2), ElementsAre(0, 1));
  EXPECT_THAT(Carriers(t.dataset, 5), ElementsAre(0, 3));
  // The recipe has one entry per source column, here three for six features, and the label is not
  // among them.
  ASSERT_EQ(t.encoding.columns.size(), 3u);
  EXPECT_EQ(t.encoding.columns[0].kind, ColumnKind::kNumeric);
  EXPECT_THAT(t.encoding.columns[0].cuts, ElementsAre(2.5));
  EXPECT_EQ(t.encoding.columns[1].kind, ColumnKind::kCategorical);
  EXPECT_THAT(t.encoding.columns[1].categories, ElementsAre("a", "b", "c"));
  EXPECT_EQ(t.encoding.columns[2].kind, ColumnKind::kBinary);
}

// One cut is asked for throughout. For -1000, 25 and -7 the median is -7, the gap above it runs to
// 25, its middle half is 1 .. 17, and the round number there is 10, hence a<=10 and a>10.
// Categories come out in text order and not in order of appearance. They are told apart by value:
// 12.0, 12 and 1.2e1 share the feature a=12, and TRUE and 1 share a=True.
TEST(BinarizeTest, EdgeCases) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
    const char* why;
  } cases[] = {
      {"a,b,y\nNA,1,1\n?,0,0\n,1,0\n", {"b"}, "an all-missing column gives no feature"},
      {"a,b,y\nx,1,1\nx,0,0\n", {"b"}, "one distinct value is constant and dropped"},
      {"a,b,y\nx,1,1\n?,0,0\n", {"a=x", "b"}, "one value and a missing cell still vary"},
      {"a,y\n1,1\n1,0\n", {}, "a constant 0/1 column is dropped"},
      {"a,y\n-1e3,1\n2.5e1,0\n-7,1\n", {"a<=10", "a>10"}, "negative and exponent numbers"},
      {"a,y\n1,1\n2,0\nthree,1\n", {"a=1", "a=2", "a=three"}, "one text cell: categories"},
      {"a,y\n\"x,1\",1\n\"say \"\"hi\"\"\",0\n",
       {"a=say \"hi\"", "a=x,1"},
       "quotes and commas in category values"},
      {"a,y\r\nu,1\r\nv,0\r\n", {"a=u", "a=v"}, "CRLF line ends"},
      {" a , y\n u ,1\n v, 0\n", {"a=u", "a=v"}, "blanks around names, cells and labels"},
      {"a,y\n\" u\",1\nu,0\n", {"a=\" u\"", "a=u"}, "quoted cells keep their blanks"},
      {"a,y\n1,1\n0,0\n1.0,1\nNA,0\n", {"a"}, "0/1 with a missing cell stays one feature"},
      {"a,y\n0,1\n1,0\n2,1\n", {"a<=1.5", "a>1.5"}, "0, 1 and 2 is a number column"},
      {"a,y\nTrue,1\nfalse,0\n,1\nTRUE,0\n0,1\n", {"a"}, "bool texts are 0/1 too"},
      {"a,y\n12.0,1\nx,0\n12,1\ny,0\nTRUE,1\n1,0\n1.2e1,1\n",
       {"a=12", "a=True", "a=x", "a=y"},
       "one category per value, named by its first cell's spelling"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(Names(MustBinarize(c.text, 1).dataset), ElementsAreArray(c.want)) << c.why;
  }
}

// A table of column a and label y, the labels alternating 1, 0, ...
std::string ColumnA(const std::vector<std::string>& cells) {
  std::string text = "a,y\n";
  // Cells are pasted in as they are, so one with a comma, a quote or a line break would change the
  // shape of the table. The first label is 1, so two or more cells give both classes.
  for (size_t i = 0; i < cells.size(); ++i) text += cells[i] + (i % 2 ? ",0\n" : ",1\n");
  return text;
}

// The numbers from..to as cells, then the extra cells.
std::vector<std::string> Numbers(int from, int to, std::vector<std::string> extra = {}) {
  std::vector<std::string> cells;
  // Both ends are included: Numbers(1, 10, {"unknown"}) is eleven cells, ten of them numbers.
  for (int i = from; i <= to; ++i) cells.push_back(std::to_string(i));
  cells.insert(cells.end(), extra.begin(), extra.end());
  return cells;
}

// Pins the share of numbers at which a column stops being text: 10 of 11 and 70 of 77 cells (about
// 91%) make it numeric with the odd words missing, 8 of 10 make it categorical. A share that high
// is not enough with a single distinct number, as no cut could split it. The choices override the
// share, so with .numeric two numbers among four cells suffice. Texts declared as missing leave no
// note, while words dropped on the reader's own judgement do.
TEST(BinarizeTest, ColumnKindsFromMostlyNumbersAndFromTheChoices) {
  struct Case {
    std::vector<std::string> cells;
    ColumnChoices choices;
    std::vector<std::string> want;
    std::vector<std::string> notes;
    const char* why;
  } cases[] = {
      {Numbers(1, 10, {"unknown"}),
       {},
       {"a<=5.5", "a>5.5"},
       {"Column \"a\": 1 cell that is not a number counts as missing: \"unknown\"."},
       "one word among ten numbers is a missing cell, not a reason for categories"},
      {Numbers(1, 70, {"u1", "u2", "u3", "u4", "u5", "u6", "u1"}),
       {},
       {"a<=35.5", "a>35.5"},
       {"Column \"a\": 7 cells that are not numbers count as missing: \"u1\", \"u2\", "
        "\"u3\", \"u4\", \"u5\"."},
       "91% numbers; the note names five distinct values at most"},
      {Numbers(1, 8, {"x", "y"}),
       {},
       {"a=1", "a=2", "a=3", "a=4", "a=5", "a=6", "a=7", "a=8", "a=x", "a=y"},
       {},
       "80% numbers is a category column"},
      {{"5", "5", "5", "5", "5", "5", "5", "5", "5", "5", "n/a"},
       {},
       {"a=5", "a=n/a"},
       {},
       "one distinct number and a word are two categories"},
      {{"1", "2", "n/a", "3", "-", "4"},
       {.missing = {"n/a", "-"}},
       {"a<=2.5", "a>2.5"},
       {},
       "-na texts are missing cells, quietly"},
      {{"1", "x", "2", "y"},
       {.numeric = {"a"}},
       {"a<=1.5", "a>1.5"},
       {"Column \"a\": 2 cells that are not numbers count as missing: \"x\", \"y\"."},
       "-numeric reads numbers out of a mostly text column"},
      {{"1", "2", "10", "2"}, {.categorical = {"a"}}, {"a=1", "a=10", "a=2"}, {}, "-categorical"},
  };
  for (const Case& c : cases) {
    BinarizedTable t = MustBinarize(ColumnA(c.cells), 1, std::nullopt, "", c.choices);
    EXPECT_THAT(Names(t.dataset), ElementsAreArray(c.want)) << c.why;
    EXPECT_THAT(t.notes, ElementsAreArray(c.notes)) << c.why;
    // The recipe has to carry the declared missing texts, or rows encoded with it later could not
    // treat the same cells as missing.
    EXPECT_EQ(t.encoding.missing, c.choices.missing) << c.why;
  }
}

// The cells r0 .. r(n-1), then r0 again repeats times.
std::vector<std::string> Ids(int n, int repeats) {
  std::vector<std::string> cells;
  // The repeats are all r0, so the column has n distinct values on n + repeats rows: Ids(20, 1) is
  // 20 on 21, or 95% after rounding.
  for (int i = 0; i < n + repeats; ++i) cells.push_back("r" + std::to_string(i < n ? i : 0));
  return cells;
}

// A text column is taken for a row identifier when the table has at least 20 rows and more than
// 90% of them hold distinct values; 18 of 20 is exactly 90% and stays. Leaving out the only column
// still gives a successful result with no features, not an error.
TEST(BinarizeTest, RowIdentifierAndIgnoredColumnsAreLeftOut) {
  // The cases store just the percentage and this builds the full sentence around it, so a change
  // of the wording is made in one place.
  auto id_note = [](const std::string& percent) {
    return "Column \"a\" has a distinct value on " + percent +
           "% of the rows, like a row identifier; it is left out (keep it with -categorical a).";
  };
  struct Case {
    std::vector<std::string> cells;
    ColumnChoices choices;
    size_t num_features;
    std::vector<std::string> notes;
    const char* why;
  } cases[] = {
      {Ids(20, 0), {}, 0, {"100"}, "20 distinct values on 20 rows"},
      {Ids(20, 1), {}, 0, {"95"}, "20 distinct values on 21 rows"},
      {Ids(18, 2), {}, 18, {}, "18 distinct values on 20 rows is 90 %, not more"},
      {Ids(19, 0), {}, 19, {}, "fewer than 20 rows"},
      {Ids(20, 0), {.categorical = {"a"}}, 20, {}, "-categorical keeps it"},
      {Numbers(1, 20), {}, 2, {}, "numbers are no identifiers"},
      {{"x", "y"}, {.ignore = {"a"}}, 0, {}, "-ignore leaves any column out"},
      {{"x", "y"}, {.categorical = {"a"}, .ignore = {"a"}}, 0, {}, "-ignore wins"},
  };
  for (const Case& c : cases) {
    BinarizedTable t = MustBinarize(ColumnA(c.cells), 1, std::nullopt, "", c.choices);
    EXPECT_EQ(t.dataset.features.size(), c.num_features) << c.why;
    std::vector<std::string> notes;
    for (const std::string& percent : c.notes) notes.push_back(id_note(percent));
    EXPECT_THAT(t.notes, ElementsAreArray(notes)) << c.why;
    EXPECT_EQ(t.encoding.columns.size(), c.num_features == 0 ? 0u : 1u)
        << c.why << ": a column left out is not in the recipe, so scoring does not need it";
  }
}

// A misspelt column name must stop the run instead of being passed over. The message lists the
// unknown names in the order given and skips those that exist, so b, a, c gives "b", "c". Naming a
// column as both numeric and categorical is a contradiction and is refused, whereas a column that
// is categorical and ignored is accepted and left out.
TEST(BinarizeTest, ChoicesNamingNoColumnOrTwoKindsAreErrors) {
  struct Case {
    ColumnChoices choices;
    std::string want;
  } cases[] = {
      {{.numeric = {"a", "b"}}, "no column \"b\" in the table (named by -numeric)"},
      {{.categorical = {"c"}}, "no column \"c\" in the table (named by -categorical)"},
      {{.ignore = {"b", "a", "c"}}, "no column \"b\", \"c\" in the table (named by -ignore)"},
      {{.numeric = {"a"}, .categorical = {"a"}},
       "column \"a\" is named by both -numeric and -categorical"},
  };
  absl::StatusOr<RawTable> table = ReadRawTable("a,y\n1,1\n2,0\n");
  ASSERT_TRUE(table.ok());
  for (const Case& c : cases) {
    absl::StatusOr<BinarizedTable> got =
        Binarize(table.value(), "y", "", LabelRule{}, 3, false, c.choices);
    ASSERT_FALSE(got.ok()) << c.want;
    EXPECT_EQ(got.status().message(), c.want);
  }
}

TEST(BinarizeTest, ALargeBinsMakesOneCutPerGap) {
  // Before, 1 and 2 alternating with -bins 50 gave dozens of cuts between them.
  std::vector<std::string> cells;
  // Ten cells are 1 and twenty are 2, so there is a single gap, and all quantiles below the
  // maximum collapse into the cut 1.5.
  for (int i = 0; i < 30; ++i) cells.push_back(i % 3 ? "2" : "1");
  EXPECT_THAT(Names(MustBinarize(ColumnA(cells), 50).dataset), ElementsAre("a<=1.5", "a>1.5"));
  // Four distinct values leave three gaps, which bounds the result at three cuts however large
  // bins is. The two features of a cut stand next to each other, in ascending order of the cuts.
  EXPECT_THAT(Names(MustBinarize(ColumnA(Numbers(1, 4)), 100000).dataset),
              ElementsAre("a<=1.5", "a>1.5", "a<=2.5", "a>2.5", "a<=3.5", "a>3.5"));
}

TEST(BinarizeTest, MissingCellsAreZeroInEveryFeatureOfTheirColumn) {
  // Covers three spellings of a missing cell: ?, NaN and empty. The positive rows already come
  // first here, so the id is the row number less one. As a missing number is neither at most 2 nor
  // above 2, the two features of a cut are not complements of each other.
  BinarizedTable t = MustBinarize("n,c,y\n1,a,1\n?,?,1\n3,b,0\nNaN,,0\n", 1);
  ASSERT_THAT(Names(t.dataset), ElementsAre("n<=2", "n>2", "c=a", "c=b"));
  for (int i = 0; i < 4; ++i) {
    for (uint32_t missing : {1u, 3u}) {  // rows 2 and 4
      EXPECT_THAT(Carriers(t.dataset, i), ::testing::Not(::testing::Contains(missing)));
    }
  }
}

TEST(BinarizeTest, LabelsWeightsAndIgnoredRows) {
  BinarizedTable t = MustBinarize("a,w,y\nu,0.5,yes\nv,0,no\nu,2,?\nv,1.25, yes\n", 1, "yes", "w");
  EXPECT_EQ(t.dataset.num_pos, 2);
  EXPECT_EQ(t.dataset.num_neg, 1);
  EXPECT_EQ(t.dataset.unlabelled.count, 1);
  // Weights follow the record ids and not the rows: rows 1 and 4 are the positives (0.5 and 1.25),
  // row 2 is the negative. The weight 2 of the unlabelled row does not appear, and a weight of
  // zero is accepted.
  EXPECT_THAT(t.dataset.weights.span(), ElementsAre(0.5f, 1.25f, 0.0f));
  EXPECT_THAT(Names(t.dataset), ElementsAre("a=u", "a=v")) << "the weight is no feature";
  EXPECT_EQ(t.encoding.weight, "w");
  EXPECT_EQ(t.encoding.rule.positive, "yes");
}

// Cuts chosen from the labels weigh each row by its weight: a table whose row x = 3 weighs
// 30 gets the cuts of the same table with that row written 30 times, and they differ from the
// cuts of the table where it weighs 1 (x = 1..12, positive above 6, and x = 3 positive).
TEST(BinarizeTest, CutsFromTheLabelsWeighTheRows) {
  // Returns the cuts of column x when the row x = 3 counts heavy times, either through its weight
  // or, if expanded, by being written that often.
  const auto cuts = [](int heavy, bool expanded) {
    std::string text = "x,w,y\n";
    for (int x = 1; x <= 12; ++x) {
      const std::string label = x > 6 || x == 3 ? ",1\n" : ",0\n";
      // Exactly one of copies and weight takes the value heavy, so both forms of the table have
      // the same total weight, 11 + heavy.
      const int copies = x == 3 && expanded ? heavy : 1;
      const int weight = x == 3 && !expanded ? heavy : 1;
      for (int c = 0; c < copies; ++c) text += std::to_string(x) + "," + std::to_string(weight) + label;
    }
    absl::StatusOr<RawTable> table = ReadRawTable(text);
    EXPECT_TRUE(table.ok());
    ColumnChoices choices;
    choices.cuts = CutMethod::kLabel;
    absl::StatusOr<BinarizedTable> got =
        Binarize(table.value(), "y", "w", LabelRule{}, 3, /*negate=*/false, choices);
    EXPECT_TRUE(got.ok()) << got.status().message();
    return got.ok() ? got.value().encoding.columns[0].cuts : std::vector<double>{};
  };
  EXPECT_EQ(cuts(30, false), cuts(30, true));
  // Guards the comparison above: if the choice of cuts disregarded the weights, the heavy row
  // would give the same cuts as the light one.
  EXPECT_NE(cuts(30, false), cuts(1, false));
  // Three cuts were allowed, but just one comes back: a cut chosen from the labels has to separate
  // them, and 6.5 parts the rows above 6 from the rest.
  EXPECT_THAT(cuts(1, false), ElementsAre(6.5));
}

TEST(BinarizeTest, NegationsComeAfterTheOtherFeaturesAndMissingCellsAreZeroInThem) {
  absl::StatusOr<RawTable> table = ReadRawTable("n,c,f,y\n1,a,1,1\n2,?,0,1\n3,b,NA,0\n4,a,0,0\n");
  ASSERT_TRUE(table.ok());
  absl::StatusOr<BinarizedTable> got =
      Binarize(table.value(), "y", "", LabelRule{}, /*bins=*/1, /*negate=*/true);
  ASSERT_TRUE(got.ok()) << got.status().message();
  const BinaryDataset& d = got.value().dataset;
  // Numeric cuts are not negated; c=a, c=b and f are.
  EXPECT_THAT(Names(d), ElementsAre("n<=2.5", "n>2.5", "c=a", "c=b", "f", "c!=a", "c!=b", "not f"));
  // ids: 0 = row 1, 1 = row 2, 2 = row 3, 3 = row 4
  EXPECT_THAT(Carriers(d, 5), ElementsAre(2)) << "c!=a: row 2's missing c is 0, not 1";
  // Row 2 (id 1) is absent here as well, so both negations of c are 0 on a row whose c is missing.
  EXPECT_THAT(Carriers(d, 6), ElementsAre(0, 3));
  EXPECT_THAT(Carriers(d, 7), ElementsAre(1, 3)) << "not f: row 3's missing f is 0";
}

TEST(AddNegationsTest, ComplementsOfZeroOneColumnsWithoutConstantOnes) {
  absl::StatusOr<BinaryDataset> loaded =
      LoadBinaryDatasetFromText("a,b,c,label\n1,0,1,1\n0,0,1,0\n1,1,1,0\n", "label", "");
  ASSERT_TRUE(loaded.ok());
  BinarizedTable t{std::move(loaded).value(), {}};
  // The names are given in the order of the dataset's columns, because entry i of the recipe must
  // describe feature i of the dataset.
  t.encoding = BinaryEncoding("label", {}, "", std::vector<std::string>{"a", "b", "c"});
  AddNegations(&t);
  // c is 1 everywhere: its negation never holds and is left out (c itself stays, as it
  // always did for 0/1 tables).
  EXPECT_THAT(Names(t.dataset), ElementsAre("a", "b", "c", "not a", "not b"));
  // a is 1, 0, 1 over the three rows, so its negation holds on row 2 alone, which is id 1 after
  // the single positive.
  EXPECT_THAT(Carriers(t.dataset, 3), ElementsAre(1));
  EXPECT_THAT(Carriers(t.dataset, 4), ElementsAre(0, 1));
  // Dataset and recipe have to grow together: three columns plus the two negations that were
  // added.
  ASSERT_EQ(t.encoding.features.size(), 5u);
  EXPECT_EQ(t.encoding.features[3].test, FeatureTest::kZero);
  EXPECT_EQ(t.encoding.features[4].column, "b");
}

TEST(BinarizeTest, BadInputIsOneLineError) {
  std::string many_values = "a,y\n";
  // Each value twice, so that the column does not look like a row identifier.
  for (size_t i = 0; i <= 2 * kMaxCategories + 1; ++i) {
    // i runs over 2 * kMaxCategories + 2 rows and i / 2 reaches kMaxCategories, so the column has
    // one distinct value more than allowed. With the limit of 1000 that is v0 .. v1000 on 2002
    // rows.
    many_values += "v" + std::to_string(i / 2) + ",1\n";
  }
  struct Case {
    std::string text;
    std::string weight;
    std::string want;
  } cases[] = {
      {"a,b\n1,2\n", "", "no label column \"y\""},
      {"a,y,y\n1,1,1\n", "", "label column \"y\" appears more than once"},
      {"a,y\n1,1\n", "w", "no weight column \"w\""},
      {"a,w,y\n1,-1,1\n", "w", "line 2, column \"w\": negative weight"},
      {"a,w,y\n1,x,1\n", "w", "\"x\" is not a number"},
      {many_values, "", "column \"a\" has more than 1000 distinct values"},
      {many_values, "", "leave it out with -ignore a"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<RawTable> table = ReadRawTable(c.text);
    // Reading succeeds for each of these texts, even with the label column repeated, so the errors
    // below come from Binarize.
    ASSERT_TRUE(table.ok());
    absl::StatusOr<BinarizedTable> got = Binarize(table.value(), "y", c.weight, LabelRule{}, 3);
    ASSERT_FALSE(got.ok()) << c.want;
    EXPECT_THAT(got.status().message(), HasSubstr(c.want));
    EXPECT_EQ(got.status().message().find('\n'), std::string::npos);
  }
}

// The name as the shared files write it: only letters, digits and _ . < > = + / - are kept
// ("Outlying-US(Guam-USVI-etc)" becomes "Outlying-USGuam-USVI-etc").
std::string SharedSpelling(const std::string& name) {
  std::string kept;
  for (char c : name) {
    // The cast is needed because isalnum is undefined for negative values, which bytes above 127
    // have where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_.<>=+/-", c)) kept += c;
  }
  return kept;
}

// The shared binarised adult split was made from the same raw table: its categories must
// all come out of ours, and the numeric columns get at most 5 cuts each.
TEST(BinarizeTest, RawAdultGivesTheSharedCategoryFeatures) {
  const std::string raw = Gunzipped(SHARED_DATA_DIR "/raw/adult.data.gz");
  ASSERT_FALSE(raw.empty());
  absl::StatusOr<RawTable> table = ReadRawTable(raw);
  ASSERT_TRUE(table.ok()) << table.status().message();
  absl::StatusOr<BinarizedTable> got =
      Binarize(table.value(), "income", "", LabelRule{">50K"}, /*bins=*/5);
  ASSERT_TRUE(got.ok()) << got.status().message();
  std::set<std::string> ours;
  // Our names are reduced to the shared spelling before the comparison, since the dropped
  // characters cannot be recovered from the shared ones.
  for (const std::string& name : Names(got.value().dataset)) ours.insert(SharedSpelling(name));

  std::ifstream shared(SHARED_DATA_DIR "/adult.train.csv");
  std::string header;
  std::getline(shared, header);
  std::stringstream columns(header);
  int categories = 0;
  for (std::string name; std::getline(columns, name, ',');) {
    // Keeps the category features: names without = are other columns or cuts written with >, and
    // those with <= are numeric cuts, which need not agree with ours.
    if (name.find('=') == std::string::npos || name.find("<=") != std::string::npos) continue;
    ++categories;
    EXPECT_TRUE(ours.count(name)) << name;
  }
  // If the shared file were absent or its header empty, the loop would compare nothing and the
  // test would pass; this lower bound prevents that.
  EXPECT_GT(categories, 90);
  for (const ColumnRecipe& c : got.value().encoding.columns) {
    if (c.kind == ColumnKind::kNumeric) {
      EXPECT_LE(c.cuts.size(), 5u) << c.name;
    }
  }
  // No row may get lost: the labelled rows, positive and negative, must add up to the full count.
  EXPECT_EQ(got.value().dataset.num_pos + got.value().dataset.num_neg, 32560);
}

// A set stop flag (a Ctrl-C in Python) ends binarising and encoding with Cancelled; an unset
// one changes nothing.
TEST(BinarizeTest, AStopFlagEndsBinarisingAndEncoding) {
  absl::StatusOr<RawTable> table =
      ReadRawTable("a,b,y\n1,x,1\n2,z,0\n3,x,1\n4,z,0\n5,x,1\n6,z,0\n");
  ASSERT_TRUE(table.ok());
  // The reference result is made without a flag. Its features and rows also feed EncodeRows below,
  // so encoding can be tried even when the flag has cancelled binarising.
  const BinarizedTable plain = Binarize(table.value(), "y", "", LabelRule{}, 2).value();
  for (const bool set : {false, true}) {
    const std::atomic<bool> stop{set};
    absl::StatusOr<BinarizedTable> got =
        Binarize(table.value(), "y", "", LabelRule{}, 2, false, {}, &stop);
    absl::StatusOr<std::vector<std::vector<uint64_t>>> bits =
        EncodeRows(plain.encoding.features, table.value(), plain.rows, {}, &stop);
    if (set) {
      EXPECT_TRUE(absl::IsCancelled(got.status())) << got.status();
      EXPECT_TRUE(absl::IsCancelled(bits.status())) << bits.status();
      // A cancelled result holds no value, so the checks after this point would have nothing to
      // read.
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.status();
    EXPECT_EQ(Names(got->dataset), Names(plain.dataset));
    EXPECT_TRUE(bits.ok()) << bits.status();
  }
}

}  // namespace
}  // namespace data
