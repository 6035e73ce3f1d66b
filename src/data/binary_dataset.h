// BinaryDataset: a labelled table of 0/1 features as the learner takes it in. For every
// feature column it holds the ids of the positive and of the negative records that carry the
// feature.
//
// Record ids: the rows labelled 1 are numbered 0 .. NumPos-1 in file order, then the rows
// labelled 0 are numbered NumPos .. NumPos+NumNeg-1, again in file order. Rows with any other
// label get no id. The rest of the system relies on this numbering (positives first).
//
// The loader hands the dataset over whole; the learner may run-optimise its bitmaps in place
// and never copies them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "base/bitmap.h"
#include "base/record_weights.h"
#include "data/cells.h"
#include "data/frame.h"

namespace data {

struct BinaryFeature {
  int id = 0;  // the position in BinaryDataset::features
  std::string name;
  base::Bitmap pos;  // ids of the positive records that hold 1 in this column
  base::Bitmap neg;  // ids of the negative records that hold 1 in this column
};

struct BinaryDataset {
  // One per feature column, in the column order of the file; the label and weight columns
  // are left out.
  std::vector<BinaryFeature> features;
  int num_pos = 0;
  int num_neg = 0;
  // The weight of every record, by record id; unit when no weight column was read.
  base::RecordWeights weights;
  // The rows left out because their label is neither positive nor negative.
  IgnoredLabels unlabelled;
  // The labels of all rows, labelled or not.
  LabelCounts labels;
  // Two columns of one name are two features here, but a model, which finds its columns
  // by name, could not tell them apart: the error that says so (OK when no name repeats).
  absl::Status repeated_name;
  // The lines skipped as comments (starting with #).
  int64_t comment_lines = 0;

  // The bytes the features' bitmaps hold: what a table costs in memory once loaded.
  uint64_t BitmapBytes() const;
};

// The error of a feature value that is an integer other than 0 and 1.
inline constexpr char kBinarizationError[] = "Invalid CSV: Only binarized data are supported.";

// Loads the CSV file at path (standard input when path is empty or "-"), with label naming
// the label column, weight naming an optional weight column (empty: none) and rule telling
// positive rows from negative ones. The dialect and cell rules are those of
// ReadLabelledFrames. The text is read a block at a time and the bitmaps are made a chunk
// of rows at a time, so that the loading holds little beside the bitmaps; standard input
// and pipes are read the same way. Fails without a dataset when the input cannot be read,
// is not valid CSV, has no data row or no label column, or when a feature value of a
// labelled row is not 0 or 1 (true and false, in any case, read as 1 and 0;
// kBinarizationError when it is another integer; the error's hint then names the first
// such value and suggests binarising the table). The columns named in
// ignore are no features and their cells are not checked; naming a column the table does
// not have is an error.
absl::StatusOr<BinaryDataset> LoadBinaryDatasetFromCSV(const std::string& path,
                                                       std::string_view label,
                                                       std::string_view weight,
                                                       const LabelRule& rule = {},
                                                       std::span<const std::string> ignore = {});

// The same for CSV text already in memory.
absl::StatusOr<BinaryDataset> LoadBinaryDatasetFromText(std::string_view text,
                                                        std::string_view label,
                                                        std::string_view weight,
                                                        const LabelRule& rule = {},
                                                        std::span<const std::string> ignore = {});

// The error that lists the names among wanted that are not among names, saying which option
// named them; OK when all are there.
absl::Status UnknownColumns(std::span<const std::string> wanted, std::span<const std::string> names,
                            std::string_view option);

// The whole file at path (standard input when path is empty or "-"), without its leading
// UTF-8 byte order mark if it has one.
absl::StatusOr<std::string> ReadInputText(const std::string& path);

// The same for a table. A table read from a terminal says so first on standard error: a
// run started without -d would otherwise wait for input without a word.
absl::StatusOr<std::string> ReadTableText(const std::string& path);

}  // namespace data
