// A rule as data: the conditions its features test, each a (column, test, cut or value)
// triple read straight from the encoding, and the text of a rule for people, with the one
// quoting rule every readable output shares.
//
// Quoting rule: a column name or a category value is written as it is when it is a plain
// word (ASCII letters, digits and _ . - + only, not empty, and not one of the words AND, OR,
// NOT in any case); otherwise a name is put in backquotes and a value in double quotes, a
// quote of the same kind inside doubled: `city, country` = "New York, NY",
// `age in years` > 48.5, checking_status = "0<=X<200". A cut is a number and never quoted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/encoding.h"
#include "model/scoring.h"

namespace model {

struct Condition {
  std::string column;
  data::FeatureTest test = data::FeatureTest::kOne;
  double cut = 0;     // kAtMost, kAbove
  std::string value;  // kEquals, kNotEquals
  // The number the value stands for (value_key.h: "12" and "True" do), which cells written
  // otherwise ("12.0", "1", "TRUE") match as well.
  std::optional<double> value_number;
  data::NumberScale scale = data::NumberScale::kNumber;

  friend bool operator==(const Condition&, const Condition&) = default;
};

Condition ConditionOf(const data::EncodedFeature& feature);

// The conditions of a rule, in the order of its features.
std::vector<Condition> RuleConditions(const data::Encoding& encoding, const RuleItems& items);

// The operator as the structured outputs name it: "=" for kOne (with the value 1) and
// kEquals, "!=" for kNotEquals, "<=", ">", and "=" with the value 0 for kZero.
std::string_view OperatorText(data::FeatureTest test);

// The text between two quote characters, each one inside doubled (SQL's and the quoting
// rule's way).
std::string Quoted(std::string_view text, char quote);

// The name or value as the quoting rule writes it.
std::string QuotedName(std::string_view name);
std::string QuotedValue(std::string_view value);

// "`age in years` > 48.5", "member", "not member", "city = \"New York, NY\"".
std::string ConditionText(const Condition& condition);
// The conditions joined by " AND ".
std::string ConditionsText(const std::vector<Condition>& conditions);

}  // namespace model
