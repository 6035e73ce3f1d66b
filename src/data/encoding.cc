#include "data/encoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/flags.h"
#include "base/text.h"
#include "data/csv.h"
#include "data/load_error.h"
#include "data/number_cells.h"

namespace data {

namespace {

// How feature names were written: earlier versions wrote cuts in the shortest form, which
// may use an exponent ("1.07e+06"), and category values as they are; model files written
// then must still load.
enum class Spelling { kCurrent, kEarlier };

// The cut as plain decimal text, unless the exponent form is shorter: a cut reads as a
// value of its column, and 1070000 reads better than 1.07e+06.
std::string CutText(double cut, Spelling spelling) {
  const std::string shortest = base::ShortestNumber(cut);
  if (spelling == Spelling::kEarlier || !std::isfinite(cut)) return shortest;
  char buffer[400];  // the longest plain double has 309 digits before the point
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, cut, std::chars_format::fixed);
  const std::string plain(buffer, end);
  return plain.size() <= shortest.size() ? plain : shortest;
}

// Whether a category value would read ambiguously after "col=": as part of the operator
// (">=1000" in "savings=>=1000"), with blanks that cannot be seen, empty, or as if quoted.
bool NeedsQuotes(std::string_view value) {
  constexpr std::string_view kLeading = "<>=!\"";
  constexpr std::string_view kBlanks = " \t";
  return value.empty() || kLeading.find(value.front()) != std::string_view::npos ||
         kBlanks.find(value.front()) != std::string_view::npos ||
         kBlanks.find(value.back()) != std::string_view::npos;
}

// The value in a feature name: in double quotes, inner ones doubled, where it needs them.
std::string ValueText(const std::string& value, Spelling spelling) {
  if (spelling == Spelling::kEarlier || !NeedsQuotes(value)) return value;
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' ? "\"\"" : std::string(1, c);
  return quoted + "\"";
}

std::string FeatureName(const std::string& column, FeatureTest test, double cut,
                        const std::string& value, Spelling spelling = Spelling::kCurrent) {
  switch (test) {
    case FeatureTest::kOne:
      return column;
    case FeatureTest::kAtMost:
      return column + "<=" + CutText(cut, spelling);
    case FeatureTest::kAbove:
      return column + ">" + CutText(cut, spelling);
    case FeatureTest::kEquals:
      return column + "=" + ValueText(value, spelling);
    case FeatureTest::kZero:
      return "not " + column;
    case FeatureTest::kNotEquals:
      return column + "!=" + ValueText(value, spelling);
  }
  return column;
}

// The feature's value on one cell that is not missing; false with *bad set for a kOne cell
// that is not 0/1.
bool Holds(const EncodedFeature& f, std::string_view cell, bool* bad) {
  switch (f.test) {
    case FeatureTest::kOne:
    case FeatureTest::kZero: {
      int64_t value;
      *bad = !ParseIntegerCell(cell, &value) || (value != 0 && value != 1);
      return !*bad && value == (f.test == FeatureTest::kOne ? 1 : 0);
    }
    case FeatureTest::kAtMost:
    case FeatureTest::kAbove: {
      double value;
      if (!base::ParseReal(cell, &value)) return false;
      return f.test == FeatureTest::kAtMost ? value <= f.cut : value > f.cut;
    }
    case FeatureTest::kEquals:
      return cell == f.value;
    case FeatureTest::kNotEquals:
      return cell != f.value;
  }
  return false;
}

// Sets bit j of words where the feature holds on the text cell of rows[j]; the j of a kOne
// cell that is not 0/1, if there is one.
std::optional<size_t> EncodeText(const EncodedFeature& f, std::span<const std::string_view> cells,
                                 std::span<const int64_t> rows,
                                 std::span<const std::string> missing,
                                 std::vector<uint64_t>* words) {
  for (size_t j = 0; j < rows.size(); ++j) {
    const std::string_view cell = cells[rows[j]];
    bool bad = false;
    if (IsMissingCell(cell, missing)) continue;
    if (Holds(f, cell, &bad)) (*words)[j >> 6] |= uint64_t{1} << (j & 63);
    if (bad) return j;
  }
  return std::nullopt;
}

// The feature's value on a number cell that is not missing, as Holds on its text; false
// with *bad set for a kOne cell that is not 0/1. equal is the number whose text a kEquals
// or kNotEquals value is, if there is one.
bool HoldsOnNumber(const EncodedFeature& f, double value, std::optional<double> equal, bool* bad) {
  switch (f.test) {
    case FeatureTest::kOne:
    case FeatureTest::kZero:
      *bad = value != 0 && value != 1;
      return !*bad && value == (f.test == FeatureTest::kOne ? 1 : 0);
    case FeatureTest::kAtMost:
      return value <= f.cut;
    case FeatureTest::kAbove:
      return value > f.cut;
    case FeatureTest::kEquals:
      return equal && SameNumber(value, *equal);
    case FeatureTest::kNotEquals:
      return !(equal && SameNumber(value, *equal));
  }
  return false;
}

// EncodeText for a number column.
std::optional<size_t> EncodeNumbers(const EncodedFeature& f, std::span<const double> cells,
                                    std::span<const int64_t> rows, const MissingNumbers& missing,
                                    std::vector<uint64_t>* words) {
  const std::optional<double> equal = NumberOfText(f.value);
  for (size_t j = 0; j < rows.size(); ++j) {
    bool bad = false;
    const double value = cells[rows[j]];
    if (missing.Holds(value)) continue;
    if (HoldsOnNumber(f, value, equal, &bad)) (*words)[j >> 6] |= uint64_t{1} << (j & 63);
    if (bad) return j;
  }
  return std::nullopt;
}

}  // namespace

EncodedFeature MakeFeature(std::string column, FeatureTest test, double cut, std::string value) {
  std::string name = FeatureName(column, test, cut, value);
  return EncodedFeature{std::move(name), std::move(column), test, cut, std::move(value)};
}

bool IsNameOf(const EncodedFeature& f, std::string_view name) {
  return name == f.name ||
         name == FeatureName(f.column, f.test, f.cut, f.value, Spelling::kEarlier);
}

bool IsNegatable(const EncodedFeature& f) {
  return f.test == FeatureTest::kOne || f.test == FeatureTest::kEquals;
}

bool IsNegation(const EncodedFeature& f) {
  return f.test == FeatureTest::kZero || f.test == FeatureTest::kNotEquals;
}

EncodedFeature Negation(const EncodedFeature& f) {
  return MakeFeature(f.column,
                     f.test == FeatureTest::kOne ? FeatureTest::kZero : FeatureTest::kNotEquals, 0,
                     f.value);
}

bool IsMissingCell(std::string_view cell, std::span<const std::string> missing) {
  return IsMissingRaw(cell) || std::find(missing.begin(), missing.end(), cell) != missing.end();
}

Encoding BinaryEncoding(std::string label, LabelRule rule, std::string weight,
                        std::span<const std::string> columns) {
  Encoding encoding{
      .label = std::move(label), .rule = std::move(rule), .weight = std::move(weight)};
  for (const std::string& column : columns) {
    encoding.columns.push_back(ColumnRecipe{column, ColumnKind::kBinary, {}, {}});
    encoding.features.push_back(MakeFeature(column, FeatureTest::kOne));
  }
  return encoding;
}

absl::Status Interrupted() { return absl::CancelledError("interrupted"); }

absl::StatusOr<std::vector<std::vector<uint64_t>>> EncodeRows(
    std::span<const EncodedFeature> features, const RawTable& table, std::span<const int64_t> rows,
    std::span<const std::string> missing, const std::atomic<bool>* stop) {
  const MissingNumbers missing_numbers(missing);
  std::vector<std::vector<uint64_t>> bits;
  bits.reserve(features.size());
  for (const EncodedFeature& f : features) {
    if (Stopped(stop)) return Interrupted();
    const std::optional<size_t> at = table.Find(f.column);
    if (!at) return LoadError("no column " + QuoteExcerpt(f.column) + " in the table");
    std::vector<uint64_t>& words = bits.emplace_back((rows.size() + 63) / 64, 0);
    const std::optional<size_t> bad =
        table.NumbersOf(*at)
            ? EncodeNumbers(f, *table.NumbersOf(*at), rows, missing_numbers, &words)
            : EncodeText(f, table.columns[*at], rows, missing, &words);
    if (bad) {
      return BadCell(table, rows[*bad], f.column,
                     QuoteExcerpt(CellText(table, *at, rows[*bad])) + " is not 0 or 1");
    }
  }
  return bits;
}

}  // namespace data
