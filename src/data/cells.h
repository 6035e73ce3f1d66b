// What one cell of a CSV table means: missing values, 0/1 (the bool texts too) and integer
// values, the label rule that sorts rows into positive and negative, and record weights.
// Shared by the loader of binary tables, the binariser of raw tables and the scoring of saved
// models, so that a cell means the same wherever it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/status/status.h"

namespace data {

// NA, NaN, <nil> and the empty text: the missing values of a binary table.
bool IsMissing(std::string_view cell);

// The missing values of a raw table: those of a binary table and "?".
bool IsMissingRaw(std::string_view cell);

// Integer text (an optional sign and decimal digits) or decimal text with an integral
// value, such as 1.0.
bool ParseIntegerCell(std::string_view cell, int64_t* value);

// A bool text, true or false in any case, as data frames and spreadsheets write a 0/1
// value: 1 for true, 0 for false; none for any other text.
std::optional<int> BoolCell(std::string_view cell);

// A 0/1 cell: the integer 0 or 1 (1.0 too) or a bool text; *one says which.
bool ParseZeroOneCell(std::string_view cell, bool* one);

// The cell without the blanks (spaces and tabs) around it.
std::string_view TrimBlanks(std::string_view cell);

// Which rows are positive. Without a positive value a label is positive when it is the
// integer 1, negative when it is the integer 0, and no label otherwise. With one, a label
// equal to it (blanks around either ignored) is positive and every other label that is not
// missing is negative.
struct LabelRule {
  std::optional<std::string> positive;

  enum class Class { kPositive, kNegative, kNone };
  Class Of(std::string_view cell) const;

  friend bool operator==(const LabelRule&, const LabelRule&) = default;
};

// The rows left out because their label is neither positive nor negative: how many, and
// the first few distinct labels among them, to name them in a message.
struct IgnoredLabels {
  static constexpr size_t kMaxValues = 5;
  int64_t count = 0;
  std::vector<std::string> values;

  void Add(std::string_view label);
};

// The error of a weight column that is the label column, which cannot be both; OK otherwise.
absl::Status WeightIsLabel(std::string_view label, std::string_view weight);

// The distinct labels of a table's rows in order of first appearance, each with the number
// of rows that hold it: the first few, to name them in a message (so that a -positive value
// that differs from a label only in case or blanks shows), and how many rows hold the rest.
struct LabelCounts {
  static constexpr size_t kMaxValues = 8;
  std::vector<std::pair<std::string, int64_t>> values;
  int64_t others = 0;

  void Add(std::string_view label);

  // The label of every row the rule calls negative, when they all have the same one and
  // the rule names a positive value (without one, the negative label is 0 anyway).
  std::optional<std::string> SoleNegative(const LabelRule& rule) const;

  // The labels in quotes with their counts: "a" (3), "b" (1) and 7 other rows.
  std::string Describe() const;
};

// A record weight: a finite, non-negative real that fits a float. Returns what is wrong
// with the cell (missing, not a number, negative, too large) when it is not one.
std::optional<std::string> ParseWeight(std::string_view cell, float* weight);

// The same for a weight given as a number: NaN is a missing weight, as an empty cell is,
// and the other faults quote the number's shortest text.
std::optional<std::string> NumberWeight(double value, float* weight);

}  // namespace data
