/*
 * Reads typed values out of a parsed JSON document and throws BadField with the value's path when
 * one is missing or of the wrong kind. At, Elements and Members hand out child fields with a
 * longer path, and the conversions check the kind through Expect before they call nlohmann's get,
 * whose own type errors therefore do not surface. A field points into the document without copying
 * it, so the document must outlive the fields made from it.
 */
#include "model/json_field.h"

#include "base/text.h"
#include "data/csv.h"

namespace model {

namespace {

// The value as a message shows it: scalars as they read, strings quoted and cut short,
// arrays and objects by their kind alone.
std::string Describe(const JsonField::Json& j) {
  if (j.is_string()) return data::QuoteExcerpt(j.get_ref<const std::string&>());
  if (j.is_array()) return "an array";
  if (j.is_object()) return "an object";
  if (j.is_number_float()) return base::ShortestNumber(j.get<double>());
  return j.dump();
}

}  // namespace

bool JsonField::Has(std::string_view key) const {
  // A value that is not an object throws here rather than giving false, so At reports "missing"
  // for real objects only.
  Expect(value_->is_object(), "an object");
  return value_->contains(key);
}

JsonField JsonField::At(std::string_view key) const {
  const std::string path = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  if (!Has(key)) throw BadField(path + ": missing");
  return JsonField(value_->find(key).value(), path);
}

std::vector<JsonField> JsonField::Elements() const {
  Expect(value_->is_array(), "an array");
  std::vector<JsonField> elements;
  elements.reserve(value_->size());
  for (size_t i = 0; i < value_->size(); ++i) {
    elements.emplace_back((*value_)[i], path_ + "[" + std::to_string(i) + "]");
  }
  return elements;
}

std::vector<std::pair<std::string, JsonField>> JsonField::Members() const {
  Expect(value_->is_object(), "an object");
  std::vector<std::pair<std::string, JsonField>> members;
  for (const auto& [key, value] : value_->items()) {
    members.emplace_back(key, JsonField(value, path_ + "." + key));
  }
  return members;
}

std::string JsonField::Text() const {
  Expect(value_->is_string(), "a string");
  return value_->get<std::string>();
}

double JsonField::Number() const {
  Expect(value_->is_number(), "a number");
  return value_->get<double>();
}

int64_t JsonField::Integer(int64_t min, int64_t max) const {
  const bool full =
      min == std::numeric_limits<int64_t>::min() && max == std::numeric_limits<int64_t>::max();
  const std::string kind =
      full ? "an integer" : "an integer from " + std::to_string(min) + " to " + std::to_string(max);
  bool fits = false;
  // nlohmann's is_number_integer is also true for unsigned values, so this test must come first;
  // otherwise 9223372036854775808 would be read as a negative number.
  if (value_->is_number_unsigned()) {
    // Non-negative integers read as unsigned, and may lie above the signed range.
    const uint64_t v = value_->get<uint64_t>();
    // max is tested for its sign before the cast: a max of -1 would become the largest uint64_t
    // and let every value through. A min of 0 or less holds for any unsigned value.
    fits = max >= 0 && v <= static_cast<uint64_t>(max) &&
           (min <= 0 || v >= static_cast<uint64_t>(min));
  } else if (value_->is_number_integer()) {
    const int64_t v = value_->get<int64_t>();
    fits = v >= min && v <= max;
  }
  // A float such as 20.0 took neither branch and fails here. Past this line the value is known to
  // fit int64_t.
  Expect(fits, kind);
  return value_->get<int64_t>();
}

std::vector<std::string> JsonField::Texts() const {
  std::vector<std::string> texts;
  for (const JsonField& e : Elements()) texts.push_back(e.Text());
  return texts;
}

std::vector<double> JsonField::Numbers() const {
  std::vector<double> numbers;
  for (const JsonField& e : Elements()) numbers.push_back(e.Number());
  return numbers;
}

void JsonField::Fail(std::string_view what) const {
  throw BadField((path_.empty() ? "the document" : path_) + ": " + std::string(what));
}

void JsonField::Expect(bool ok, std::string_view kind) const {
  if (!ok) Fail("must be " + std::string(kind) + ", not " + Describe(*value_));
}

}  // namespace model
