/*
 * Reads the text of single cells as missing marks, integers, 0/1 values, row classes and weights,
 * and tallies labels for messages. The readers build on each other: a 0/1 cell is tried as a bool
 * text and then as an integer, and the label rule without a positive value uses the same integer
 * reader. The tallies store a bounded number of distinct labels but go on counting rows past that
 * bound.
 */
#include "data/cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/flags.h"
#include "base/text.h"
#include "data/csv.h"
#include "data/load_error.h"

namespace data {

bool IsMissing(std::string_view cell) {
  return cell.empty() || cell == "NA" || cell == "NaN" || cell == "<nil>";
}

bool IsMissingRaw(std::string_view cell) { return cell == "?" || IsMissing(cell); }

// On failure *value may still have changed: "1.5" leaves 1 in it and returns false.
bool ParseIntegerCell(std::string_view cell, int64_t* value) {
  std::string_view digits = cell;
  // from_chars takes no leading plus, so one is dropped; "+-5" keeps its plus, or this step would
  // read it as -5.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
  if (ec == std::errc() && end == digits.data() + digits.size()) return true;
  // Reals with an integral value: the 2^63 bound keeps the cast defined.
  double real;
  // The first test also turns away NaN, which is unequal to itself, and the last one infinities.
  if (!base::ParseReal(cell, &real) || real != std::trunc(real) || std::fabs(real) >= 0x1p63) {
    return false;
  }
  *value = static_cast<int64_t>(real);
  return true;
}

std::optional<int> BoolCell(std::string_view cell) {
  const auto spells = [cell](std::string_view word) {
    // Setting bit 0x20 maps "T" (0x54) to "t" (0x74), so a character matches just the two cases of
    // its letter. The sizes are compared first to keep std::equal within word.
    return cell.size() == word.size() && std::equal(cell.begin(), cell.end(), word.begin(),
                                                    [](char c, char w) { return (c | 0x20) == w; });
  };
  if (spells("true")) return 1;
  if (spells("false")) return 0;
  return std::nullopt;
}

bool ParseZeroOneCell(std::string_view cell, bool* one) {
  if (const std::optional<int> truth = BoolCell(cell)) {
    *one = *truth == 1;
    return true;
  }
  int64_t value;
  if (!ParseIntegerCell(cell, &value) || (value != 0 && value != 1)) return false;
  *one = value == 1;
  return true;
}

std::string_view TrimBlanks(std::string_view cell) {
  const size_t first = cell.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

LabelRule::Class LabelRule::Of(std::string_view cell) const {
  if (positive) {
    const std::string_view label = TrimBlanks(cell);
    // Labels are compared as text here, so with "1" as the positive value "1.0" is negative.
    // Equality comes before the missing test, so a positive value of "NA" makes the NA rows
    // positive.
    if (label == TrimBlanks(*positive)) return Class::kPositive;
    return IsMissingRaw(label) ? Class::kNone : Class::kNegative;
  }
  if (cell == "1") return Class::kPositive;
  if (cell == "0") return Class::kNegative;
  int64_t value;
  if (!ParseIntegerCell(cell, &value)) return Class::kNone;
  return value == 1 ? Class::kPositive : value == 0 ? Class::kNegative : Class::kNone;
}

void IgnoredLabels::Add(std::string_view label) {
  ++count;
  if (values.size() < kMaxValues && std::find(values.begin(), values.end(), label) == values.end()) {
    values.emplace_back(label);
  }
}

absl::Status WeightIsLabel(std::string_view label, std::string_view weight) {
  if (weight.empty() || weight != label) return absl::OkStatus();
  return LoadError("-w names the label column " + QuoteExcerpt(label) +
                   "; the weights must be another column");
}

void LabelCounts::Add(std::string_view label) {
  for (auto& [value, count] : values) {
    if (value == label) {
      ++count;
      return;
    }
  }
  if (values.size() < kMaxValues) {
    values.emplace_back(label, 1);
  } else {
    ++others;
  }
}

std::optional<std::string> LabelCounts::SoleNegative(const LabelRule& rule) const {
  // Labels counted in others have no text to test, and one of them could be a second negative.
  if (!rule.positive || others > 0) return std::nullopt;
  std::optional<std::string> negative;
  for (const auto& [value, count] : values) {
    if (rule.Of(value) != LabelRule::Class::kNegative) continue;
    // With "a" positive, the labels a, b and NA give "b"; a further label c gives none.
    if (negative) return std::nullopt;
    negative = value;
  }
  return negative;
}

std::string LabelCounts::Describe() const {
  std::string text;
  for (const auto& [value, count] : values) {
    text += (text.empty() ? "" : ", ") + QuoteExcerpt(value) + " (" + std::to_string(count) + ")";
  }
  if (others > 0) text += " and " + std::to_string(others) + " other rows";
  return text;
}

namespace {

// The faults a weight can have once it is a number; cell is its text, for the message.
std::optional<std::string> CheckWeight(double value, std::string_view cell, float* weight) {
  // NaN would pass both comparisons, so NumberWeight tests for it before it calls this.
  if (value < 0) return "negative weight " + QuoteExcerpt(cell);
  // Compared as a double, because casting a value beyond the float range is undefined; infinity is
  // refused here too.
  if (value > std::numeric_limits<float>::max()) {
    return "weight " + QuoteExcerpt(cell) + " is too large";
  }
  *weight = static_cast<float>(value);
  return std::nullopt;
}

std::string MissingWeight(std::string_view cell) { return "missing value " + QuoteExcerpt(cell); }

}  // namespace

std::optional<std::string> ParseWeight(std::string_view cell, float* weight) {
  double value;
  // Tested before parsing, so that "NA" is reported as missing and not as text that is no number.
  if (IsMissing(cell)) return MissingWeight(cell);
  if (!base::ParseReal(cell, &value)) return QuoteExcerpt(cell) + " is not a number";
  return CheckWeight(value, cell, weight);
}

std::optional<std::string> NumberWeight(double value, float* weight) {
  if (std::isnan(value)) return MissingWeight("");
  return CheckWeight(value, base::ShortestNumber(value), weight);
}

}  // namespace data
