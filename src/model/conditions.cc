/*
 * Turns the features of a rule into self-contained conditions, and conditions into readable text.
 * RuleConditions looks up each feature id in the encoding and has ConditionOf copy what the test
 * needs, so the result no longer depends on the encoding. ConditionsText goes the other way,
 * joining what ConditionText writes for each condition. Names and values pass through one
 * plain-word test, which alone decides whether they get quotes. Nothing here keeps state between
 * calls.
 */
#include "model/conditions.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "data/time_cells.h"
#include "data/value_key.h"

namespace model {

namespace {

bool IsPlainWord(std::string_view text) {
  // all_of holds on an empty range, so empty text needs its own test to end up quoted.
  if (text.empty()) return false;
  const bool plain_chars = std::all_of(text.begin(), text.end(), [](char c) {
    // Explicit ranges keep the test to ASCII: the bytes of a UTF-8 letter fall outside them, so
    // such a name is quoted.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '+';
  });
  if (!plain_chars) return false;
  constexpr std::array<std::string_view, 3> kKeywords = {"and", "or", "not"};
  return std::none_of(kKeywords.begin(), kKeywords.end(), [text](std::string_view word) {
    // The sizes are compared first because std::equal reads as many characters of the keyword as
    // the text has. Setting bit 0x20 lowers ASCII letters, so "And" matches "and".
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(),
                                                    [](char c, char w) { return (c | 0x20) == w; });
  });
}

// A cut as the feature names write it: a date or duration in its own form, a number in the
// shortest text that reads back as the same double.
std::string CutText(const Condition& c) {
  if (c.scale != data::NumberScale::kNumber) return data::ScaledText(c.cut, c.scale);
  return base::ShortestNumber(c.cut);
}

}  // namespace

Condition ConditionOf(const data::EncodedFeature& f) {
  Condition c{.column = f.column, .test = f.test, .cut = f.cut, .value = f.value, .scale = f.scale};
  if (f.test == data::FeatureTest::kEquals || f.test == data::FeatureTest::kNotEquals) {
    // The value is read on the feature's own scale. For the other tests value_number stays empty.
    c.value_number = f.scale == data::NumberScale::kNumber ? data::NumberOfValue(f.value)
                                                           : data::ParseScaled(f.value, f.scale);
  }
  return c;
}

std::vector<Condition> RuleConditions(const data::Encoding& encoding, const RuleItems& items) {
  std::vector<Condition> conditions;
  conditions.reserve(items.size());
  // Each id must be a valid index into encoding.features; it is not checked here.
  for (int id : items) conditions.push_back(ConditionOf(encoding.features[id]));
  return conditions;
}

std::string_view OperatorText(data::FeatureTest test) {
  switch (test) {
    case data::FeatureTest::kAtMost:
      return "<=";
    case data::FeatureTest::kAbove:
      return ">";
    case data::FeatureTest::kNotEquals:
      return "!=";
    case data::FeatureTest::kOne:
    case data::FeatureTest::kZero:
    case data::FeatureTest::kEquals:
      return "=";
  }
  return "=";
}

std::string Quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += c;
  }
  return out + quote;
}

std::string QuotedName(std::string_view name) {
  return IsPlainWord(name) ? std::string(name) : Quoted(name, '`');
}

std::string QuotedValue(std::string_view value) {
  return IsPlainWord(value) ? std::string(value) : Quoted(value, '"');
}

std::string ConditionText(const Condition& c) {
  const std::string name = QuotedName(c.column);
  switch (c.test) {
    case data::FeatureTest::kOne:
      return name;
    case data::FeatureTest::kZero:
      // This prefix is why a column called not is itself put in backquotes.
      return "not " + name;
    case data::FeatureTest::kAtMost:
    case data::FeatureTest::kAbove:
      return name + " " + std::string(OperatorText(c.test)) + " " + CutText(c);
    case data::FeatureTest::kEquals:
    case data::FeatureTest::kNotEquals:
      return name + " " + std::string(OperatorText(c.test)) + " " + QuotedValue(c.value);
  }
  return name;
}

std::string ConditionsText(const std::vector<Condition>& conditions) {
  std::string out;
  for (const Condition& c : conditions) {
    // A condition's text is never empty, as even an empty name gets its quotes, so out is empty
    // only before the first one. No conditions give an empty string.
    if (!out.empty()) out += " AND ";
    out += ConditionText(c);
  }
  return out;
}

}  // namespace model
