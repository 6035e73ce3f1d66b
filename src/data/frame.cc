#include "data/frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/flags.h"
#include "data/cells.h"
#include "data/csv.h"
#include "data/header.h"

namespace data {

namespace {

// Record ids are 32-bit and the row counts are ints.
constexpr int64_t kMaxRows = std::numeric_limits<int32_t>::max();

// A table with other values than 0 and 1 is most often a raw table run without -bins. The
// error of another integer is a fixed line, so the hint follows it; that of a text cell
// ends in it.
constexpr const char* kBinarizeHint = "; to binarise the table, add -bins 5";

std::string BinarizeHint(std::string_view column, int64_t line, std::string_view cell) {
  return "The table holds values other than 0 and 1 (column " + QuoteExcerpt(column) + ", line " +
         std::to_string(line) + ": " + QuoteExcerpt(cell) + "); to binarise it, add -bins 5.";
}

void AddUncommonIntegerCell(FrameColumn* column, int64_t row, std::string_view cell, int64_t line) {
  if (!column->bad_value.ok()) return;  // only the first bad value is reported
  int64_t value;
  if (IsMissing(cell)) {
    column->bad_value = BadCell(line, column->name, "missing value " + QuoteExcerpt(cell));
  } else if (const std::optional<int> truth = BoolCell(cell)) {
    // A data frame writes its bool columns as True and False.
    column->ones[row >> 6] |= static_cast<uint64_t>(*truth) << (row & 63);
  } else if (!ParseIntegerCell(cell, &value)) {
    column->bad_value =
        BadCell(line, column->name, QuoteExcerpt(cell) + " is not an integer" + kBinarizeHint);
  } else if (value == 1) {
    column->ones[row >> 6] |= uint64_t{1} << (row & 63);
  } else if (value != 0 && !column->non_binary) {
    column->non_binary = BinarizeHint(column->name, line, cell);
  }
}

void AddRealCell(FrameColumn* column, std::string_view cell, int64_t line) {
  float value = 0;
  // After a bad value the column keeps one value per row; it is reported as bad anyway.
  if (column->bad_value.ok()) {
    if (std::optional<std::string> bad = ParseWeight(cell, &value)) {
      column->bad_value = BadCell(line, column->name, *bad);
    }
  }
  column->reals.push_back(value);
}

Frame MakeFrame(const std::vector<std::string>& names, size_t label_at, std::string_view weight) {
  Frame frame;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i == label_at) continue;
    FrameColumn column;
    column.name = names[i];
    column.is_real = !weight.empty() && names[i] == weight;
    frame.columns.push_back(std::move(column));
  }
  return frame;
}

void AddRow(Frame* frame, const std::vector<std::string_view>& cells, size_t label_at,
            int64_t line) {
  const int64_t row = frame->num_rows++ - frame->first_row;
  const size_t word = row >> 6;
  FrameColumn* column = frame->columns.data();
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i == label_at) continue;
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

// The frame a row with this label goes to; null for rows that are dropped, whose count
// and first few distinct labels are kept.
Frame* FrameOf(std::string_view label, const LabelRule& rule, LabelledFrames* frames) {
  frames->labels.Add(label);
  switch (rule.Of(label)) {
    case LabelRule::Class::kPositive:
      return &frames->pos;
    case LabelRule::Class::kNegative:
      return &frames->neg;
    case LabelRule::Class::kNone:
      break;
  }
  frames->ignored.Add(label);
  return nullptr;
}

// Hands the frame's chunk over and starts the next one.
void HandOver(Frame* frame, bool positive, const ChunkSink& sink) {
  sink(*frame, positive);
  frame->first_row = frame->num_rows;
  for (FrameColumn& column : frame->columns) column.ones.clear();
}

}  // namespace

absl::StatusOr<LabelledFrames> ReadLabelledFrames(CsvReader* reader, std::string_view label_given,
                                                  std::string_view weight_given,
                                                  const LabelRule& rule, const ChunkSink& sink) {
  // Names are read without blanks around them, in the table and on the command line alike.
  const std::string_view label = TrimBlanks(label_given);
  const std::string_view weight = TrimBlanks(weight_given);
  if (absl::Status same = WeightIsLabel(label, weight); !same.ok()) return same;
  std::vector<std::string_view> cells;
  if (!reader->Next(&cells)) {
    return reader->error().empty() ? InvalidCsv("empty input, no header") : reader->Failure();
  }
  std::vector<std::string> names;
  for (std::string_view cell : cells) names.push_back(UnescapeCell(cell));
  // Two columns of the label's name would leave it to chance which one labels the rows.
  if (std::count(names.begin(), names.end(), label) > 1) {
    return InvalidCsv("label column " + QuoteExcerpt(label) + " appears more than once");
  }
  const size_t label_at = std::find(names.begin(), names.end(), label) - names.begin();
  const bool has_label = label_at < names.size();

  LabelledFrames frames;
  if (has_label) {
    frames.pos = MakeFrame(names, label_at, weight);
    frames.neg = MakeFrame(names, label_at, weight);
  }
  frames.repeated_name = RepeatedName(names);
  int64_t num_records = 0;
  while (reader->Next(&cells)) {
    ++num_records;
    if (!has_label) continue;  // the rest of the text is still checked
    Frame* frame = FrameOf(cells[label_at], rule, &frames);
    if (frame == nullptr) continue;
    if (frames.pos.num_rows + frames.neg.num_rows == kMaxRows) {
      if (!reader->Drain()) return reader->Failure();
      return InvalidCsv("more than " + std::to_string(kMaxRows) + " labelled rows");
    }
    AddRow(frame, cells, label_at, reader->line());
    if (frame->num_rows - frame->first_row == kChunkRows) HandOver(frame, frame == &frames.pos, sink);
  }
  if (!reader->error().empty()) return reader->Failure();
  frames.comment_lines = reader->comment_lines();
  if (num_records == 0) return InvalidCsv("no data rows after the header");
  if (!has_label) return NoLabelColumn(label, names);
  bool has_weight = std::any_of(frames.pos.columns.begin(), frames.pos.columns.end(),
                                [](const FrameColumn& c) { return c.is_real; });
  if (!weight.empty() && !has_weight) return InvalidCsv("no weight column " + QuoteExcerpt(weight));
  HandOver(&frames.pos, true, sink);
  HandOver(&frames.neg, false, sink);
  return frames;
}

}  // namespace data
