/*
 * Holds tables built from in-memory columns to the behaviour of the same data read as CSV text. A
 * small table is described once, turned into CSV text for ReadRawTable and into views for
 * TableOfColumns, and both results go through Binarize or EncodeRows with equal arguments; the
 * outputs must then agree exactly. Further tests pin the error texts, the copying done by
 * SelectRows and the reading of dates, missing texts and weights. The column tables view the
 * arrays they are given, so those arrays have to stay alive and in place for as long as the table
 * is used.
 */
#include "data/column_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/binarize.h"
#include "data/encoding.h"
#include "data/frame_columns.h"
#include "data/load_error.h"

namespace data {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One column of a small table, as numbers or as codes; it also writes itself as CSV cells.
struct Column {
  // Goes into the CSV header as it stands, without quoting, so it must hold no comma, quote or
  // line break; the same goes for the categories.
  std::string name;
  std::vector<double> numbers;
  // Indexes into categories, with -1 for a missing cell. Left empty in a number column.
  std::vector<int32_t> codes;
  std::vector<std::string> categories;

  // The kind is told by numbers being empty, so a number column needs at least one row; a column
  // with neither numbers nor codes counts as coded.
  bool Coded() const { return numbers.empty(); }
  size_t size() const { return Coded() ? codes.size() : numbers.size(); }
  std::string Cell(size_t row) const {
    // The -1 has to be tested before the lookup, since it is no index into categories. Code 2 of
    // "job" gives "pilot".
    if (Coded()) return codes[row] == -1 ? "" : categories[codes[row]];
    // The shortest text is what lets missing texts be matched: 1e6 is written as 1e+06 and 3.0 as
    // 3.
    return std::isnan(numbers[row]) ? "" : base::ShortestNumber(numbers[row]);
  }
  // The result refers to this column's own arrays, so the column must outlive a table made from
  // it.
  InputColumn Input() const {
    if (Coded()) return CodedCells{codes, categories};
    return NumberCells{numbers};
  }
};

std::string CsvText(const std::vector<Column>& columns) {
  std::string text;
  // An empty text marks the first column, which therefore must have a name that is not empty, or
  // the comma after it would be lost.
  for (const Column& c : columns) text += (text.empty() ? "" : ",") + c.name;
  text += "\n";
  // The first column sets the number of rows, so there must be at least one column, and the others
  // must be at least as long.
  for (size_t row = 0; row < columns[0].size(); ++row) {
    for (size_t c = 0; c < columns.size(); ++c) text += (c ? "," : "") + columns[c].Cell(row);
    text += "\n";
  }
  return text;
}

// Names and inputs are filled in step, so that position i of both means the same column. The table
// returned views the arrays of the argument, so callers pass a named vector or a constant of this
// file, not a temporary.
absl::StatusOr<RawTable> ColumnsTable(const std::vector<Column>& columns) {
  std::vector<std::string> names;
  std::vector<InputColumn> inputs;
  for (const Column& c : columns) {
    names.push_back(c.name);
    inputs.push_back(c.Input());
  }
  return TableOfColumns(names, inputs);
}

// Features, names and bitmaps of two binarised tables are the same.
void ExpectSameBinarized(const BinarizedTable& a, const BinarizedTable& b) {
  EXPECT_EQ(a.encoding, b.encoding);
  EXPECT_EQ(a.notes, b.notes);
  EXPECT_EQ(a.rows, b.rows);
  // Weights are compared without a tolerance: both ways of reading must arrive at identical
  // values.
  EXPECT_THAT(a.dataset.weights.span(), ElementsAreArray(b.dataset.weights.span()));
  EXPECT_EQ(a.dataset.num_pos, b.dataset.num_pos);
  EXPECT_EQ(a.dataset.num_neg, b.dataset.num_neg);
  // The sizes are asserted first because the loop indexes both lists by the length of the first. A
  // failed assertion leaves this helper only; the calling test goes on.
  ASSERT_EQ(a.dataset.features.size(), b.dataset.features.size());
  for (size_t i = 0; i < a.dataset.features.size(); ++i) {
    const BinaryFeature& f = a.dataset.features[i];
    const BinaryFeature& g = b.dataset.features[i];
    EXPECT_EQ(f.name, g.name);
    // The order of features counts as well, as feature i of one table is compared with feature i
    // of the other.
    EXPECT_EQ(f.pos.ToVector(), g.pos.ToVector()) << f.name;
    EXPECT_EQ(f.neg.ToVector(), g.neg.ToVector()) << f.name;
  }
}

// Numbers with missing cells, codes with missing cells, a 0/1 number column, a number
// column read as categories (its numbers' text: 3.5, 10, 1e+06), weights and a text label;
// score is high on the "yes" rows, so that the labels cut it.
const std::vector<Column> kSmall = {
    {"age", {25, 38, kNaN, 52, 19, 44, 61, 33, 27, 70, 48, 36}, {}, {}},
    {"job", {}, {0, 1, -1, 2, 0, 1, 2, 0, -1, 1, 2, 0}, {"clerk", "nurse", "pilot"}},
    {"flag", {0, 1, 1, kNaN, 0, 1, 0, 0, 1, 1, 0, 1}, {}, {}},
    {"zip", {3, 10, 3.5, 3, 10, 3, kNaN, 3.5, 1e6, 3, 3, 10}, {}, {}},
    {"score", {9, 2.5, 7, 1e6, -0.25, 12, -1, 3, 8, 4, -1, 10}, {}, {}},
    {"w", {1, 2, 0.5, 1, 1, 3, 1, 1, 2, 1, 1, 0.25}, {}, {}},
    {"y", {}, {1, 0, 1, 1, 0, 1, 0, 0, 1, -1, 0, 1}, {"no", "yes"}},
};

TEST(TableOfColumnsTest, BinarisesAsTheSameTableInCsv) {
  struct Case {
    CutMethod cuts;
    int bins;
    bool negate;
    // Texts that also count as missing. In the third case "-1" takes out rows 6 and 10 of score,
    // and "1e+06" takes out row 3 of score and row 8 of zip, although the column table holds these
    // cells as numbers and not as text.
    std::vector<std::string> missing;
    std::vector<std::string> numeric;
    const char* why;
  } cases[] = {
      {CutMethod::kQuantile, 3, false, {}, {}, "quantile cuts"},
      {CutMethod::kLabel, 3, false, {}, {}, "cuts from the weighted labels"},
      {CutMethod::kQuantile, 5, true, {"-1", "1e+06"}, {}, "missing texts match numbers' text"},
      {CutMethod::kLabel, 2, true, {"-1"}, {"flag"}, "a 0/1 column forced numeric"},
  };
  // Both tables are made once and read by all the cases, so what differs between cases comes from
  // the choices alone.
  const absl::StatusOr<RawTable> csv = ReadRawTable(CsvText(kSmall));
  ASSERT_TRUE(csv.ok()) << csv.status().message();
  const absl::StatusOr<RawTable> columns = ColumnsTable(kSmall);
  ASSERT_TRUE(columns.ok()) << columns.status().message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // zip is read as categories in all four cases; left to itself, a column of numbers could be
    // cut instead, and the text of its numbers would go untested.
    ColumnChoices choices{.missing = c.missing, .numeric = c.numeric, .categorical = {"zip"}};
    choices.cuts = c.cuts;
    const LabelRule rule{"yes"};
    absl::StatusOr<BinarizedTable> from_csv =
        Binarize(csv.value(), "y", "w", rule, c.bins, c.negate, choices);
    ASSERT_TRUE(from_csv.ok()) << from_csv.status().message();
    absl::StatusOr<BinarizedTable> from_columns =
        Binarize(columns.value(), "y", "w", rule, c.bins, c.negate, choices);
    ASSERT_TRUE(from_columns.ok()) << from_columns.status().message();
    ExpectSameBinarized(from_csv.value(), from_columns.value());
    const std::vector<ColumnRecipe>& recipes = from_columns.value().encoding.columns;
    // Seven columns less the label y and the weight w leave five recipes, in table order: age,
    // job, flag, zip, score.
    ASSERT_EQ(recipes.size(), 5u);
    EXPECT_EQ(recipes[0].kind, ColumnKind::kNumeric);
    EXPECT_EQ(recipes[1].categories, (std::vector<std::string>{"clerk", "nurse", "pilot"}));
    // flag holds just 0, 1 and missing cells, so it is taken as binary unless the case lists it as
    // numeric, as the last one does.
    EXPECT_EQ(recipes[2].kind, c.numeric.empty() ? ColumnKind::kBinary : ColumnKind::kNumeric);
    EXPECT_EQ(recipes[3].kind, ColumnKind::kCategorical);
    // Without cuts in score the two tables could agree by both having none, and the comparison of
    // cut methods would prove little.
    EXPECT_FALSE(recipes[4].cuts.empty());
  }
}

// The columns with every number column sparse: only its rows that hold a number other
// than 0 listed (row 4 keeps its 0 listed, as a sparse matrix may store a zero).
class SparseColumns {
 public:
  explicit SparseColumns(const std::vector<Column>& columns) {
    // Room for the largest possible number of entries is taken up front, so that adding a column
    // never moves the vectors that earlier entries of inputs_ refer to.
    rows_.reserve(columns.size());
    values_.reserve(columns.size());
    for (const Column& c : columns) {
      names_.push_back(c.name);
      if (c.Coded()) {
        // Coded columns have no sparse form here and are passed on as views of the caller's
        // column, which must stay alive too.
        inputs_.push_back(c.Input());
        continue;
      }
      std::vector<int64_t>& rows = rows_.emplace_back();
      std::vector<double>& values = values_.emplace_back();
      for (size_t row = 0; row < c.numbers.size(); ++row) {
        // NaN compares unequal to 0, so missing cells stay listed; an unlisted row means 0, not
        // missing. For flag in kZeros the rows listed are 1, 3, 4, 5 and 8, with the values 1,
        // NaN, 0, 1 and 1.
        if (c.numbers[row] == 0 && row != 4) continue;
        rows.push_back(static_cast<int64_t>(row));
        values.push_back(c.numbers[row]);
      }
      // The full row count is passed along because the list cannot tell it: the last row listed
      // for flag is 8, yet the column has 12 rows. The rows were added in ascending order, which
      // TableOfColumns insists on.
      inputs_.push_back(SparseNumberCells{static_cast<int64_t>(c.size()), rows, values});
    }
  }

  // The table views rows_ and values_, so this object has to outlive it.
  absl::StatusOr<RawTable> Table() const { return TableOfColumns(names_, inputs_); }

 private:
  std::vector<std::string> names_;
  // One entry for each number column, not for each column: coded columns add none, so positions
  // here do not match those in names_ and inputs_.
  std::vector<std::vector<int64_t>> rows_;
  std::vector<std::vector<double>> values_;
  std::vector<InputColumn> inputs_;
};

// kSmall with more zeros, which sparse columns leave out.
const std::vector<Column> kZeros = {
    {"count", {0, 3, 0, 0, 1, 0, 7, 0, 2, 0, 0, 5}, {}, {}},
    {"flag", {0, 1, 0, kNaN, 0, 1, 0, 0, 1, 0, 0, 0}, {}, {}},
    {"score", {0, -2.5, 0, 1e6, 0, 12, -1, 0, 8, 0, 0, 10}, {}, {}},
    {"w", {1, 2, 0.5, 1, 1, 3, 1, 1, 2, 1, 1, 0.25}, {}, {}},
    {"y", {}, {1, 0, 1, 1, 0, 1, 0, 0, 1, -1, 0, 1}, {"no", "yes"}},
};

TEST(TableOfColumnsTest, SparseColumnsBinariseAsTheirDenseForm) {
  struct Case {
    CutMethod cuts;
    int bins;
    bool negate;
    std::vector<std::string> missing;
    std::vector<std::string> categorical;
    const char* why;
  } cases[] = {
      {CutMethod::kQuantile, 3, false, {}, {}, "quantile cuts count the unlisted zeros"},
      {CutMethod::kLabel, 3, true, {}, {}, "cuts from the labels read unlisted rows as 0"},
      {CutMethod::kQuantile, 3, false, {"0"}, {}, "a missing 0 makes every unlisted row missing"},
      {CutMethod::kQuantile, 2, true, {"-1"}, {"count"}, "a sparse column read as categories"},
  };
  const absl::StatusOr<RawTable> dense = ColumnsTable(kZeros);
  ASSERT_TRUE(dense.ok()) << dense.status().message();
  // Kept in a named variable because the table made next reads from its arrays until the end of
  // the test.
  const SparseColumns sparse_columns(kZeros);
  const absl::StatusOr<RawTable> sparse = sparse_columns.Table();
  ASSERT_TRUE(sparse.ok()) << sparse.status().message();
  // Held-out rows, as the folds of -cv select them: the copy of a sparse column stays sparse.
  const std::vector<int64_t> some = {11, 1, 4, 6, 0, 8, 3};
  // The rows are neither sorted nor complete, so values have to follow their rows to new
  // positions: count reads 5, 3, 1, 7, 0, 2, 0 in the selection. Both classes are still present
  // among the seven rows.
  const RawTable dense_some = SelectRows(dense.value(), some);
  const RawTable sparse_some = SelectRows(sparse.value(), some);
  // Were the copy made dense, the second pair below would compare dense with dense and no longer
  // test sparse selections.
  ASSERT_TRUE(sparse_some.NumbersOf(0)->sparse());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ColumnChoices choices{.missing = c.missing, .categorical = c.categorical};
    choices.cuts = c.cuts;
    const LabelRule rule{"yes"};
    // Pointers spare a copy of the tables. The first pair is the full tables of 12 rows, the
    // second the selections of 7.
    for (const auto& [a, b] :
         {std::pair(&dense.value(), &sparse.value()), std::pair(&dense_some, &sparse_some)}) {
      absl::StatusOr<BinarizedTable> from_dense =
          Binarize(*a, "y", "w", rule, c.bins, c.negate, choices);
      ASSERT_TRUE(from_dense.ok()) << from_dense.status().message();
      absl::StatusOr<BinarizedTable> from_sparse =
          Binarize(*b, "y", "w", rule, c.bins, c.negate, choices);
      ASSERT_TRUE(from_sparse.ok()) << from_sparse.status().message();
      ExpectSameBinarized(from_dense.value(), from_sparse.value());
      // Scoring the rows of the other table by the features learnt.
      const Encoding& encoding = from_dense.value().encoding;
      // Positions in the table at hand, all below 7 so that they exist in the selections too;
      // there, position 3 is row 6 of the full table.
      const std::vector<int64_t> rows = {3, 0, 5};
      // The features come from the dense table and are applied to both, so a difference can only
      // come from how the cells are read.
      EXPECT_EQ(EncodeRows(encoding.features, *a, rows, c.missing).value(),
                EncodeRows(encoding.features, *b, rows, c.missing).value());
    }
  }
}

TEST(TableOfColumnsTest, ANumberLabelReadsAsItsText) {
  const std::vector<Column> table = {{"x", {1, 2, 3, 4, 5}, {}, {}},
                                     {"y", {1.0, 0, 1, kNaN, 0}, {}, {}}};
  const absl::StatusOr<RawTable> csv = ReadRawTable(CsvText(table));
  const absl::StatusOr<RawTable> columns = ColumnsTable(table);
  ASSERT_TRUE(csv.ok() && columns.ok());
  absl::StatusOr<BinarizedTable> a = Binarize(csv.value(), "y", "", LabelRule{}, 2);
  absl::StatusOr<BinarizedTable> b = Binarize(columns.value(), "y", "", LabelRule{}, 2);
  ASSERT_TRUE(a.ok() && b.ok());
  ExpectSameBinarized(a.value(), b.value());
  // Rows 0 and 2 hold 1 and are the positives. Row 3 is NaN and counts as unlabelled instead of
  // joining the negatives.
  EXPECT_EQ(b.value().dataset.num_pos, 2);
  EXPECT_EQ(b.value().dataset.unlabelled.count, 1);
}

// In the messages rows count from 0, while the positions of a repeated column name count from 1.
// Each case is matched by a part of its message, so the wording around it may change.
TEST(TableOfColumnsTest, ErrorsAreOneLine) {
  const std::vector<double> three = {1, 2, 3};
  const std::vector<double> two = {1, 2};
  const std::vector<int32_t> codes = {0, 1, -1};
  // With two categories the valid codes are 0, 1 and -1 for missing, so 2 is one too high; the
  // next array goes one below -1.
  const std::vector<int32_t> too_high = {0, 2, -1};
  const std::vector<int32_t> too_low = {0, -2, 1};
  // Row 0 after row 2 breaks the ascending order. Paired with three values the same list is
  // reported for its length instead, so the lengths are compared before the order.
  const std::vector<int64_t> unordered = {2, 0};
  // Ascending, but a column of 3 rows ends at row 2.
  const std::vector<int64_t> beyond = {1, 3};
  struct Case {
    std::vector<std::string> names;
    std::vector<InputColumn> columns;
    std::string want;
  } cases[] = {
      {{"a"}, {NumberCells{three}, NumberCells{three}}, "1 column names for 2 columns"},
      {{"a", "b"},
       {NumberCells{three}, NumberCells{two}},
       "column \"b\" has 2 rows, column \"a\" has 3"},
      {{"a", "a"},
       {NumberCells{three}, NumberCells{three}},
       "column \"a\" appears twice (columns 1 and 2)"},
      {{"a", "c"},
       {NumberCells{three}, CodedCells{too_high, {"p", "q"}}},
       "row 1, column \"c\": code 2 is neither -1 (missing) nor one of its 2 categories"},
      {{"c"}, {CodedCells{too_low, {"p", "q"}}}, "row 1, column \"c\": code -2"},
      {{"c"},
       {CodedCells{codes, {"p", "caf\xE9"}}},
       "column \"c\": category \"caf\\xe9\" is not UTF-8"},
      {{"caf\xE9"}, {NumberCells{three}}, "column name \"caf\\xe9\" is not UTF-8"},
      {{"s"}, {SparseNumberCells{3, unordered, two}}, "column \"s\": row 0 is out of order"},
      {{"s"},
       {SparseNumberCells{3, beyond, two}},
       "column \"s\": row 3 is out of order or not among its 3 rows"},
      {{"s"}, {SparseNumberCells{3, unordered, three}}, "column \"s\": 2 rows for 3 values"},
      {{"a", "s"},
       {NumberCells{three}, SparseNumberCells{2, {}, {}}},
       "column \"s\" has 2 rows, column \"a\" has 3"},
  };
  for (Case& c : cases) {
    absl::StatusOr<RawTable> got = TableOfColumns(c.names, c.columns);
    ASSERT_FALSE(got.ok()) << c.want;
    EXPECT_THAT(got.status().message(), HasSubstr(c.want));
    // Names and categories are quoted in the messages with odd bytes escaped: the single byte E9
    // appears as the four characters \xe9.
    EXPECT_EQ(got.status().message().find('\n'), std::string::npos);
  }
}

// A table without rows is valid in itself and keeps its columns; the refusal comes when there is
// something to learn from it.
TEST(TableOfColumnsTest, NoRowsMakeATableThatBinarizeRefuses) {
  const std::vector<double> none;
  const std::vector<int32_t> no_codes;
  absl::StatusOr<RawTable> table =
      TableOfColumns({"x", "y"}, {NumberCells{none}, CodedCells{no_codes, {"no", "yes"}}});
  ASSERT_TRUE(table.ok()) << table.status().message();
  EXPECT_EQ(table.value().num_rows(), 0);
  absl::StatusOr<BinarizedTable> got = Binarize(table.value(), "y", "", LabelRule{"yes"}, 3);
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.status().message(), HasSubstr("no rows"));
}

TEST(TableOfColumnsTest, SelectRowsCopiesNumbersAndKeepsRowNames) {
  std::vector<double> values = {0.5, kNaN, 7, -2};
  const std::vector<int32_t> codes = {1, 0, -1, 1};
  absl::StatusOr<RawTable> table =
      TableOfColumns({"x", "c"}, {NumberCells{values}, CodedCells{codes, {"p", "q"}}});
  ASSERT_TRUE(table.ok()) << table.status().message();
  // Row 3 is asked for twice, and the order is not ascending: a selection may repeat rows and
  // keeps the order given.
  const std::vector<int64_t> rows = {3, 0, 3, 1};
  RawTable selected = SelectRows(table.value(), rows);
  table = LoadError("gone");  // the copy holds its own numbers and shares the categories
  // Overwriting the source array shows up a selection that still views it: x[0] would read 99
  // instead of -2.
  values.assign(values.size(), 99);
  ASSERT_TRUE(selected.NumbersOf(0).has_value());
  const data::NumberColumn x = *selected.NumbersOf(0);
  ASSERT_EQ(x.size(), 4);
  EXPECT_EQ(x[0], -2);
  EXPECT_EQ(x[1], 0.5);
  EXPECT_EQ(x[2], -2);
  EXPECT_TRUE(std::isnan(x[3]));
  EXPECT_FALSE(selected.NumbersOf(1).has_value());
  // The codes at rows 3, 0, 3, 1 are 1, 1, 1, 0, which read as q, q, q, p.
  EXPECT_THAT(selected.columns[1], ElementsAre("q", "q", "q", "p"));
  // A number column has no cell texts in the table; its values are reached through NumbersOf.
  EXPECT_THAT(selected.columns[0], IsEmpty());
  // Names go back to the rows of the source table, so that an error in a selection points at the
  // caller's data: position 0 was row 3.
  EXPECT_EQ(selected.RowName(0), "row 3 (counted from 0)");
  EXPECT_EQ(selected.RowName(3), "row 1 (counted from 0)");
}

// The rows (of 0 .. 7) where the feature holds.
std::vector<int> Holding(const std::vector<uint64_t>& bits) {
  std::vector<int> rows;
  for (int j = 0; j < 8; ++j) {
    if (BitAt(bits, j)) rows.push_back(j);
  }
  return rows;
}

TEST(EncodeRowsTest, NumberCellsAsTheirText) {
  // The expected rows below are positions in this list. Rows 4 and 7 are the missing ones, the
  // first as NaN and the second through the missing text -999, so neither turns up in any case,
  // not even under "at most 0".
  const std::vector<double> values = {3, 3.5, -0.0, 0, kNaN, kInf, -kInf, -999};
  absl::StatusOr<RawTable> table = TableOfColumns({"x"}, {NumberCells{values}});
  ASSERT_TRUE(table.ok()) << table.status().message();
  struct Case {
    EncodedFeature feature;
    std::vector<int> want;
    const char* why;
  } cases[] = {
      {MakeFeature("x", FeatureTest::kEquals, 0, "3"), {0}, "3.0 reads 3"},
      {MakeFeature("x", FeatureTest::kEquals, 0, "3.0"), {0}, "3.0 is the value 3 too"},
      {MakeFeature("x", FeatureTest::kEquals, 0, "0"), {2, 3}, "-0 is the value 0"},
      {MakeFeature("x", FeatureTest::kEquals, 0, "-0"), {2, 3}, "so is the text -0"},
      {MakeFeature("x", FeatureTest::kEquals, 0, "TRUE"), {}, "a bool text is 1 or 0"},
      {MakeFeature("x", FeatureTest::kEquals, 0, "false"), {2, 3}, "false is the value 0"},
      {MakeFeature("x", FeatureTest::kEquals, 0, "+Inf"), {5}, "infinity reads +Inf"},
      {MakeFeature("x", FeatureTest::kNotEquals, 0, "3"), {1, 2, 3, 5, 6}, "missing cells are 0"},
      {MakeFeature("x", FeatureTest::kAtMost, 0), {2, 3, 6}, "-inf is a number below every cut"},
      {MakeFeature("x", FeatureTest::kAbove, 3), {1, 5}, "+inf is a number above every cut"},
  };
  const std::vector<int64_t> rows = {0, 1, 2, 3, 4, 5, 6, 7};
  const std::vector<std::string> missing = {"-999"};
  for (const Case& c : cases) {
    absl::StatusOr<std::vector<std::vector<uint64_t>>> bits =
        EncodeRows({&c.feature, 1}, table.value(), rows, missing);
    ASSERT_TRUE(bits.ok()) << bits.status().message();
    EXPECT_EQ(Holding(bits.value()[0]), c.want) << c.why;
  }
}

// A date column (days, as a data frame's datetime64 column is handed over) is cut between
// whole days, even where they are 0 and 1, named as dates, and its features read the dates
// of the same column saved as CSV alike.
TEST(TableOfColumnsTest, DateColumnsAreCutAtWholeDaysAndReadFromTheirText) {
  // Days since 1970-01-01, so 18330 is 2020-03-09. Nine values are present, and the fifth in order
  // is 18332, the median that the single cut uses.
  const std::vector<double> days = {18330, 18331, 18332, 18333, 18334, 18335, 18336, 0, 1, kNaN};
  const std::vector<int32_t> labels = {0, 0, 0, 0, 1, 1, 1, 0, 1, 0};
  absl::StatusOr<RawTable> columns = TableOfColumns(
      {"d", "y"}, {NumberCells{days, NumberScale::kDate}, CodedCells{labels, {"0", "1"}}});
  ASSERT_TRUE(columns.ok()) << columns.status().message();
  absl::StatusOr<BinarizedTable> got = Binarize(columns.value(), "y", "", LabelRule{}, 1);
  ASSERT_TRUE(got.ok()) << got.status().message();
  std::vector<std::string> names;
  for (const EncodedFeature& f : got->encoding.features) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"d<=2020-03-11", "d>2020-03-11"}))
      << "the median 18332 moves from the middle of its gap to the day itself";

  const absl::StatusOr<RawTable> csv = ReadRawTable(
      "d\n2020-03-09\n2020-03-10 00:00:00\n2020-03-12T12:00\n2020-03-03 00:00:00+01:00\n"
      "1970-01-02\n\"\"\n");
  // The same cells worked out by hand: noon adds half a day, and midnight at +01:00 is 23:00 UTC
  // of the day before, 2020-03-02, which is day 18323 plus 23/24.
  const std::vector<double> same = {18330, 18331, 18333.5, 18323 + 23.0 / 24, 1, kNaN};
  const absl::StatusOr<RawTable> as_numbers =
      TableOfColumns({"d"}, {NumberCells{same, NumberScale::kDate}});
  ASSERT_TRUE(csv.ok() && as_numbers.ok());
  ASSERT_EQ(csv->num_rows(), 6) << "the last row's cell is empty, a missing date";
  const std::vector<int64_t> rows = {0, 1, 2, 3, 4, 5};
  // The features learnt from numbers meet date texts here; equal bitmaps show that both are placed
  // on the same scale of days.
  EXPECT_EQ(EncodeRows(got->encoding.features, csv.value(), rows).value(),
            EncodeRows(got->encoding.features, as_numbers.value(), rows).value());
}

// A missing text stands for its value, as a category does: the CSV text -999.0, as a data
// frame writes a float column, is missing when -999 is, and the number -999 when -999.0 is.
TEST(EncodeRowsTest, MissingTextsStandForTheirValue) {
  const absl::StatusOr<RawTable> csv = ReadRawTable("x\n-999\n-999.0\n-9.99e2\n5\n");
  const std::vector<double> numbers = {-999, -999, -999, 5};
  const absl::StatusOr<RawTable> columns = TableOfColumns({"x"}, {NumberCells{numbers}});
  ASSERT_TRUE(csv.ok() && columns.ok());
  // -999 lies below the cut at 10, so a cell that failed to count as missing would show up as a
  // row where the feature holds; row 3 alone is expected.
  const EncodedFeature below = MakeFeature("x", FeatureTest::kAtMost, 10);
  const std::vector<int64_t> rows = {0, 1, 2, 3};
  // Each spelling is tried against all three spellings in the text and against the number, so the
  // match must be by value in both directions.
  for (const std::string missing : {"-999", "-999.0", "-9.99e2"}) {
    for (const RawTable* table : {&csv.value(), &columns.value()}) {
      absl::StatusOr<std::vector<std::vector<uint64_t>>> bits =
          EncodeRows({&below, 1}, *table, rows, {&missing, 1});
      ASSERT_TRUE(bits.ok()) << bits.status().message();
      EXPECT_EQ(Holding(bits.value()[0]), std::vector<int>{3})
          << "-na " << missing << (table->from_columns ? ", number cells" : ", CSV text");
    }
  }
}

// A fault of a cell is the same error from a table of columns as from CSV, the row named
// by its position instead of its line, and the table not called CSV.
TEST(TableOfColumnsTest, CellFaultsNameTheRow) {
  struct Case {
    std::vector<double> cells;  // of a column "f", the second row is at fault
    std::string want;
  } cases[] = {
      {{1, 2, 0}, "Invalid CSV: line 3, column \"f\": \"2\" is not 0 or 1"},
      {{1, 0.5, 0}, "Invalid CSV: line 3, column \"f\": \"0.5\" is not 0 or 1"},
  };
  for (const Case& c : cases) {
    const std::vector<Column> table = {{"f", c.cells, {}, {}}};
    const absl::StatusOr<RawTable> csv = ReadRawTable(CsvText(table));
    const absl::StatusOr<RawTable> columns = ColumnsTable(table);
    // Both tables load without complaint: 2 and 0.5 are ordinary numbers, and become faults once a
    // feature asks for 0 or 1.
    ASSERT_TRUE(csv.ok() && columns.ok());
    const EncodedFeature one = MakeFeature("f", FeatureTest::kOne);
    const std::vector<int64_t> rows = {0, 1, 2};
    absl::StatusOr<std::vector<std::vector<uint64_t>>> a = EncodeRows({&one, 1}, csv.value(), rows);
    absl::StatusOr<std::vector<std::vector<uint64_t>>> b =
        EncodeRows({&one, 1}, columns.value(), rows);
    ASSERT_FALSE(a.ok() || b.ok());
    EXPECT_EQ(a.status().message(), c.want);
    std::string at_row = c.want;
    at_row.replace(at_row.find("line 3"), 6, "row 1 (counted from 0)");
    at_row.replace(0, std::string("Invalid CSV").size(), "Invalid data");
    EXPECT_EQ(b.status().message(), at_row);
  }
}

// The table itself is built in each case; the weight is refused when Binarize reads it as a
// weight.
TEST(TableOfColumnsTest, WeightFaultsAreThoseOfTheirText) {
  struct Case {
    // 1e39 is finite as a double but above the largest float, so it is a different case from
    // infinity.
    double weight;  // of the second row
    std::string want;
  } cases[] = {
      {kNaN, "Invalid data: row 1 (counted from 0), column \"w\": missing value \"\""},
      {-1, "Invalid data: row 1 (counted from 0), column \"w\": negative weight \"-1\""},
      {1e39, "Invalid data: row 1 (counted from 0), column \"w\": weight \"1e+39\" is too large"},
      {kInf, "Invalid data: row 1 (counted from 0), column \"w\": weight \"+Inf\" is too large"},
  };
  for (const Case& c : cases) {
    const std::vector<Column> table = {{"x", {1, 2, 3}, {}, {}},
                                       {"w", {1, c.weight, 1}, {}, {}},
                                       {"y", {}, {0, 1, 0}, {"no", "yes"}}};
    const absl::StatusOr<RawTable> columns = ColumnsTable(table);
    ASSERT_TRUE(columns.ok());
    absl::StatusOr<BinarizedTable> got = Binarize(columns.value(), "y", "w", LabelRule{"yes"}, 2);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.status().message(), c.want);
    // NaN is not infinite and goes on to the CSV check, where it is a missing cell.
    if (std::isinf(c.weight)) continue;  // CSV text has no infinity
    const absl::StatusOr<RawTable> csv = ReadRawTable(CsvText(table));
    ASSERT_TRUE(csv.ok());
    absl::StatusOr<BinarizedTable> from_csv = Binarize(csv.value(), "y", "w", LabelRule{"yes"}, 2);
    ASSERT_FALSE(from_csv.ok());
    std::string at_line = c.want;
    const std::string at_row = "row 1 (counted from 0)";
    at_line.replace(at_line.find(at_row), at_row.size(), "line 3");
    at_line.replace(0, std::string("Invalid data").size(), "Invalid CSV");
    EXPECT_EQ(from_csv.status().message(), at_line);
  }
}

// The raw adult table handed over as a data frame would (numbers and codes) binarises as
// its CSV text does.
TEST(TableOfColumnsTest, RawAdultAsColumnsBinarisesAsItsCsv) {
  const std::string raw = Gunzipped(SHARED_DATA_DIR "/raw/adult.data.gz");
  // Gunzipped reports a failure by returning no text, so a missing file or tool stops the test
  // here.
  ASSERT_FALSE(raw.empty());
  const absl::StatusOr<RawTable> csv = ReadRawTable(raw);
  ASSERT_TRUE(csv.ok()) << csv.status().message();
  // The frame owns the arrays that its table views, so it has to live until the last Binarize
  // below.
  const std::unique_ptr<FrameColumns> frame = AsFrame(csv.value());
  ASSERT_TRUE(frame->table.ok()) << frame->table.status().message();
  int number_columns = 0;
  for (size_t c = 0; c < csv.value().names.size(); ++c) {
    // Adds 1 for each column held as numbers. The count of 6 guards the comparison: if number
    // columns slipped into codes, the test would no longer cover cuts on numbers.
    number_columns += frame->table.value().NumbersOf(c).has_value();
  }
  EXPECT_EQ(number_columns, 6);
  // Quantile cuts depend on the values alone, label cuts on the values together with the classes,
  // so both are compared.
  for (CutMethod cuts : {CutMethod::kQuantile, CutMethod::kLabel}) {
    ColumnChoices choices;
    choices.cuts = cuts;
    const LabelRule rule{">50K"};
    absl::StatusOr<BinarizedTable> a = Binarize(csv.value(), "income", "", rule, 5, false, choices);
    absl::StatusOr<BinarizedTable> b =
        Binarize(frame->table.value(), "income", "", rule, 5, false, choices);
    ASSERT_TRUE(a.ok() && b.ok());
    ExpectSameBinarized(a.value(), b.value());
  }
}

}  // namespace
}  // namespace data
