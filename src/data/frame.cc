#include "data/frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/flags.h"
#include "data/csv.h"

namespace data {

namespace {

// Record ids are 32-bit and the row counts are ints.
constexpr int64_t kMaxRows = std::numeric_limits<int32_t>::max();

Error InvalidCsv(std::string_view what) { return Error{"Invalid CSV: " + std::string(what)}; }

Error BadCell(int64_t line, const FrameColumn& column, std::string_view what) {
  return InvalidCsv("line " + std::to_string(line) + ", column " + QuoteExcerpt(column.name) +
                    ": " + std::string(what));
}

bool IsMissing(std::string_view cell) {
  return cell.empty() || cell == "NA" || cell == "NaN" || cell == "<nil>";
}

bool ParseIntegerCell(std::string_view cell, int64_t* value) {
  std::string_view digits = cell;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
  if (ec == std::errc() && end == digits.data() + digits.size()) return true;
  // Reals with an integral value: the 2^63 bound keeps the cast defined.
  double real;
  if (!base::ParseReal(cell, &real) || real != std::trunc(real) || std::fabs(real) >= 0x1p63) {
    return false;
  }
  *value = static_cast<int64_t>(real);
  return true;
}

void AddUncommonIntegerCell(FrameColumn* column, int64_t row, std::string_view cell, int64_t line) {
  if (column->bad_value) return;  // only the first bad value is reported
  int64_t value;
  if (IsMissing(cell)) {
    column->bad_value = BadCell(line, *column, "missing value " + QuoteExcerpt(cell));
  } else if (!ParseIntegerCell(cell, &value)) {
    column->bad_value = BadCell(line, *column, QuoteExcerpt(cell) + " is not an integer");
  } else if (value == 1) {
    column->ones[row >> 6] |= uint64_t{1} << (row & 63);
  } else if (value != 0) {
    column->non_binary = true;
  }
}

void AddRealCell(FrameColumn* column, std::string_view cell, int64_t line) {
  double value = 0;
  if (column->bad_value) {
    // keeps one value per row; the column is reported as bad anyway
  } else if (IsMissing(cell)) {
    column->bad_value = BadCell(line, *column, "missing value " + QuoteExcerpt(cell));
  } else if (!base::ParseReal(cell, &value)) {
    column->bad_value = BadCell(line, *column, QuoteExcerpt(cell) + " is not a number");
  }
  column->reals.push_back(value);
}

Frame NewFrame(const std::vector<std::string>& names, size_t labelAt, std::string_view weight) {
  Frame frame;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i == labelAt) continue;
    FrameColumn column;
    column.name = names[i];
    column.is_real = !weight.empty() && names[i] == weight;
    frame.columns.push_back(std::move(column));
  }
  return frame;
}

void AddRow(Frame* frame, const std::vector<std::string_view>& cells, size_t labelAt,
            int64_t line) {
  const int64_t row = frame->num_rows++;
  const size_t word = row >> 6;
  FrameColumn* column = frame->columns.data();
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i == labelAt) continue;
    const std::string_view cell = cells[i];
    if (column->is_real) {
      AddRealCell(column, cell, line);
    } else {
      if (row % 64 == 0) column->ones.push_back(0);
      // The common texts "0" and "1" are settled here without a branch on the value, which
      // random data would mispredict half of the time; everything else is converted in full.
      if (cell.size() == 1 && (cell[0] | 1) == '1') {
        column->ones[word] |= static_cast<uint64_t>(cell[0] & 1) << (row & 63);
      } else {
        AddUncommonIntegerCell(column, row, cell, line);
      }
    }
    ++column;
  }
}

// The frame a row with this label goes to; null for rows that are dropped.
Frame* FrameOf(std::string_view label, LabelledFrames* frames) {
  int64_t value;
  if (label == "1") return &frames->pos;
  if (label == "0") return &frames->neg;
  if (!ParseIntegerCell(label, &value)) return nullptr;
  return value == 1 ? &frames->pos : value == 0 ? &frames->neg : nullptr;
}

}  // namespace

Result<LabelledFrames> ReadLabelledFrames(std::string_view text, std::string_view label,
                                          std::string_view weight) {
  CsvReader reader(text);
  std::vector<std::string_view> cells;
  if (!reader.Next(&cells)) {
    return InvalidCsv(reader.error().empty() ? "empty input, no header" : reader.error());
  }
  std::vector<std::string> names;
  for (std::string_view cell : cells) names.push_back(UnescapeCell(cell));
  // Two columns of the label's name would leave it to chance which one labels the rows.
  if (std::count(names.begin(), names.end(), label) > 1) {
    return InvalidCsv("label column " + QuoteExcerpt(label) + " appears more than once");
  }
  const size_t labelAt = std::find(names.begin(), names.end(), label) - names.begin();
  const bool hasLabel = labelAt < names.size();

  LabelledFrames frames;
  if (hasLabel) frames = {NewFrame(names, labelAt, weight), NewFrame(names, labelAt, weight)};
  int64_t numRecords = 0;
  while (reader.Next(&cells)) {
    ++numRecords;
    if (!hasLabel) continue;  // the rest of the text is still checked
    Frame* frame = FrameOf(cells[labelAt], &frames);
    if (frame == nullptr) continue;
    if (frames.pos.num_rows + frames.neg.num_rows == kMaxRows) {
      return InvalidCsv("more than " + std::to_string(kMaxRows) + " labelled rows");
    }
    AddRow(frame, cells, labelAt, reader.line());
  }
  if (!reader.error().empty()) return InvalidCsv(reader.error());
  if (numRecords == 0) return InvalidCsv("no data rows after the header");
  if (!hasLabel) return InvalidCsv("no label column " + QuoteExcerpt(label));
  bool hasWeight = std::any_of(frames.pos.columns.begin(), frames.pos.columns.end(),
                               [](const FrameColumn& c) { return c.is_real; });
  if (!weight.empty() && !hasWeight) return InvalidCsv("no weight column " + QuoteExcerpt(weight));
  return frames;
}

}  // namespace data
