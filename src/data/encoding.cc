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
#include "data/time_cells.h"
#include "data/value_key.h"

namespace data {

namespace {

// How feature names were written: earlier versions wrote cuts in the shortest form, which
// may use an exponent ("1.07e+06"), and category values as they are; model files written
// then must still load.
enum class Spelling { kCurrent, kEarlier };

// The cut as plain decimal text, unless the exponent form is shorter: a cut reads as a
// value of its column, and 1070000 reads better than 1.07e+06.
std::string CutText(double cut, NumberScale scale, Spelling spelling) {
  if (scale != NumberScale::kNumber) return ScaledText(cut, scale);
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
                        const std::string& value, NumberScale scale,
                        Spelling spelling = Spelling::kCurrent) {
  switch (test) {
    case FeatureTest::kOne:
      return column;
    case FeatureTest::kAtMost:
      return column + "<=" + CutText(cut, scale, spelling);
    case FeatureTest::kAbove:
      return column + ">" + CutText(cut, scale, spelling);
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
// that is not 0/1. value is the feature's category value read once.
bool Holds(const EncodedFeature& f, const CategoryValue& value, std::string_view cell, bool* bad) {
  switch (f.test) {
    case FeatureTest::kOne:
    case FeatureTest::kZero: {
      bool one = false;
      *bad = !ParseZeroOneCell(cell, &one);
      return !*bad && one == (f.test == FeatureTest::kOne);
    }
    case FeatureTest::kAtMost:
    case FeatureTest::kAbove: {
      const std::optional<double> number = ParseScaled(cell, f.scale);
      if (!number) return false;
      return f.test == FeatureTest::kAtMost ? *number <= f.cut : *number > f.cut;
    }
    case FeatureTest::kEquals:
      return value.Matches(cell);
    case FeatureTest::kNotEquals:
      return !value.Matches(cell);
  }
  return false;
}

// Sets bit j of words where the feature holds on the text cell of rows[j]; the j of a kOne
// cell that is not 0/1, if there is one.
std::optional<size_t> EncodeText(const EncodedFeature& f, std::span<const std::string_view> cells,
                                 std::span<const int64_t> rows, const MissingCells& missing,
                                 std::vector<uint64_t>* words) {
  const CategoryValue value(f.value, f.scale);
  for (size_t j = 0; j < rows.size(); ++j) {
    const std::string_view cell = cells[rows[j]];
    bool bad = false;
    if (missing.Holds(cell)) continue;
    if (Holds(f, value, cell, &bad)) (*words)[j >> 6] |= uint64_t{1} << (j & 63);
    if (bad) return j;
  }
  return std::nullopt;
}

// The feature's value on a number cell that is not missing, as Holds on its text; false
// with *bad set for a kOne cell that is not 0/1.
bool HoldsOnNumber(const EncodedFeature& f, const CategoryValue& value, double number, bool* bad) {
  switch (f.test) {
    case FeatureTest::kOne:
    case FeatureTest::kZero:
      *bad = number != 0 && number != 1;
      return !*bad && number == (f.test == FeatureTest::kOne ? 1 : 0);
    case FeatureTest::kAtMost:
      return number <= f.cut;
    case FeatureTest::kAbove:
      return number > f.cut;
    case FeatureTest::kEquals:
      return value.Matches(number);
    case FeatureTest::kNotEquals:
      return !value.Matches(number);
  }
  return false;
}

// EncodeText for a dense number column.
std::optional<size_t> EncodeNumbers(const EncodedFeature& f, std::span<const double> cells,
                                    std::span<const int64_t> rows, const MissingNumbers& missing,
                                    std::vector<uint64_t>* words) {
  const CategoryValue value(f.value, f.scale);
  for (size_t j = 0; j < rows.size(); ++j) {
    bool bad = false;
    const double number = cells[rows[j]];
    if (missing.Holds(number)) continue;
    if (HoldsOnNumber(f, value, number, &bad)) (*words)[j >> 6] |= uint64_t{1} << (j & 63);
    if (bad) return j;
  }
  return std::nullopt;
}

// EncodeNumbers for a sparse column, in the time of its listed cells: every unlisted row
// holds 0, so its bit is the same on all of them. position[row] is the place of a table row
// among rows, -1 when it is not there.
std::optional<size_t> EncodeSparseNumbers(const EncodedFeature& f, const NumberColumn& cells,
                                          size_t num_rows, std::span<const int64_t> position,
                                          const MissingNumbers& missing,
                                          std::vector<uint64_t>* words) {
  const CategoryValue value(f.value, f.scale);
  const auto bit = [&](double number, bool* bad) {
    return !missing.Holds(number) && HoldsOnNumber(f, value, number, bad);
  };
  bool bad = false;
  if (bit(0.0, &bad)) {
    for (size_t j = 0; j < num_rows; ++j) (*words)[j >> 6] |= uint64_t{1} << (j & 63);
  }
  for (size_t i = 0; i < cells.rows().size(); ++i) {
    const int64_t j = position[cells.rows()[i]];
    if (j < 0) continue;
    const uint64_t mask = uint64_t{1} << (j & 63);
    (*words)[j >> 6] =
        bit(cells.values()[i], &bad) ? (*words)[j >> 6] | mask : (*words)[j >> 6] & ~mask;
    if (bad) return static_cast<size_t>(j);
  }
  return std::nullopt;
}

// The place of each table row among rows (-1: not there), for sparse columns.
std::vector<int64_t> PositionsOf(std::span<const int64_t> rows, int64_t num_rows) {
  std::vector<int64_t> position(num_rows, -1);
  for (size_t j = 0; j < rows.size(); ++j) position[rows[j]] = static_cast<int64_t>(j);
  return position;
}

}  // namespace

EncodedFeature MakeFeature(std::string column, FeatureTest test, double cut, std::string value,
                           NumberScale scale) {
  if (test == FeatureTest::kOne || test == FeatureTest::kZero) scale = NumberScale::kNumber;
  std::string name = FeatureName(column, test, cut, value, scale);
  return EncodedFeature{std::move(name), std::move(column), test, cut, std::move(value), scale};
}

bool IsNameOf(const EncodedFeature& f, std::string_view name) {
  return name == f.name ||
         name == FeatureName(f.column, f.test, f.cut, f.value, f.scale, Spelling::kEarlier);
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
                     f.value, f.scale);
}

MissingCells::MissingCells(std::span<const std::string> missing)
    : values_(missing.begin(), missing.end()) {}

bool MissingCells::Holds(std::string_view cell) const {
  if (IsMissingRaw(cell)) return true;
  return std::any_of(values_.begin(), values_.end(),
                     [cell](const CategoryValue& value) { return value.Matches(cell); });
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
  const MissingCells missing_cells(missing);
  const MissingNumbers missing_numbers(missing);
  std::vector<std::vector<uint64_t>> bits;
  bits.reserve(features.size());
  std::vector<int64_t> position;  // made for the first sparse column
  for (const EncodedFeature& f : features) {
    if (Stopped(stop)) return Interrupted();
    const std::optional<size_t> at = table.Find(f.column);
    if (!at) return LoadError("no column " + QuoteExcerpt(f.column) + " in the table");
    std::vector<uint64_t>& words = bits.emplace_back((rows.size() + 63) / 64, 0);
    const std::optional<NumberColumn> numbers = table.NumbersOf(*at);
    if (numbers && numbers->sparse() && position.empty()) {
      position = PositionsOf(rows, table.num_rows());
    }
    const std::optional<size_t> bad =
        !numbers ? EncodeText(f, table.columns[*at], rows, missing_cells, &words)
        : numbers->sparse()
            ? EncodeSparseNumbers(f, *numbers, rows.size(), position, missing_numbers, &words)
            : EncodeNumbers(f, numbers->values(), rows, missing_numbers, &words);
    if (bad) {
      return BadCell(table, rows[*bad], f.column,
                     QuoteExcerpt(CellText(table, *at, rows[*bad])) + " is not 0 or 1");
    }
  }
  return bits;
}

}  // namespace data
