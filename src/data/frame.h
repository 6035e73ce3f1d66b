// Frame: the rows of a CSV table that share one label value, with the label column left
// out, held column by column in the compact form the loader needs. A feature column keeps
// one bit per row of the current chunk (set when the row holds 1): a chunk of kChunkRows
// rows is handed over as soon as it is full, so that the loader turns it into bitmaps while
// the text is still being read and never holds the bits of the whole table beside them. The
// weight column keeps one real per row, of every row.
//
// Values are converted while the text is read. What a conversion finds wrong is kept on the
// column (the first bad value in row order, and whether an integer other than 0 and 1 was
// seen, with a hint to binarise the table) and reported at the end, in column order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "data/cells.h"
#include "data/csv.h"

namespace data {

// The rows of a chunk: as many as one container of a Roaring bitmap spans, so that a chunk
// becomes whole containers.
inline constexpr int64_t kChunkRows = int64_t{1} << 16;

struct FrameColumn {
  std::string name;
  bool is_real = false;  // the weight column: read as reals rather than integers
  // Integer column: bit j % 64 of word j / 64 is set when row first_row + j holds 1.
  std::vector<uint64_t> ones;
  // Real column: the value of every row.
  std::vector<float> reals;
  // The error of the first value, in row order, that does not convert to the column's type;
  // OK while every value does.
  absl::Status bad_value;
  // An integer column holds an integer other than 0 and 1: the hint that names the first.
  std::optional<std::string> non_binary;
};

struct Frame {
  int64_t num_rows = 0;   // of the whole table so far
  int64_t first_row = 0;  // the first row of the chunk the columns' bits hold
  std::vector<FrameColumn> columns;  // in the column order of the table
};

// Takes a chunk of rows of the frame (rows first_row .. num_rows-1; a full chunk but for
// the last one), with positive telling which frame it is.
using ChunkSink = std::function<void(const Frame& frame, bool positive)>;

// The positive rows and the negative rows, each in file order, and what was dropped.
struct LabelledFrames {
  Frame pos;
  Frame neg;
  IgnoredLabels ignored;       // the rows whose label is neither
  LabelCounts labels;          // of every row
  absl::Status repeated_name;  // RepeatedName of the header
  int64_t comment_lines = 0;   // skipped
};

// Reads CSV text (dialect of CsvReader, first record the header) from the reader and splits
// its rows by the value of the first column named label: rows whose label the rule calls
// positive or negative (by default the integers 1 and 0) go to Pos or Neg, all others are
// dropped without their values being looked at. Columns named weight (when weight is not
// empty) are read as reals. Every chunk of rows, the last one of each frame too, goes to
// sink; chunks handed over before a failure are void.
//
// Cells: NA, NaN, <nil> and the empty text are missing values. An integer cell is integer
// text (an optional sign and decimal digits) or decimal text with an integral value, such as
// 1.0; a weight is a non-negative decimal or exponent text (ParseWeight). A missing or
// unconvertible value is kept as the column's BadValue.
//
// Fails, in this order of precedence, when the text is not valid CSV, when it has no data
// record, when there is no label column, when a weight column was named but none exists, and
// when the labelled rows do not fit in record ids.
absl::StatusOr<LabelledFrames> ReadLabelledFrames(CsvReader* reader, std::string_view label,
                                                  std::string_view weight, const LabelRule& rule,
                                                  const ChunkSink& sink);

}  // namespace data
