// A value of a JSON document being read, with the path that leads to it from the root
// ("rules[3].features[1]"), so that a value of the wrong type, out of range or missing is an
// error naming where it is. The accessors take only values of exactly the type asked for: an
// integer field is a JSON integer (not 20.9, not true), an array field an array (not null).
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace model {

// What the accessors throw: the path and what is wrong, as one line.
class BadField : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonField {
 public:
  using Json = nlohmann::ordered_json;

  // The root of a document (an empty path), or a value found at path.
  explicit JsonField(const Json& value, std::string path = "")
      : value_(&value), path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  bool IsNull() const { return value_->is_null(); }
  bool IsText() const { return value_->is_string(); }
  bool IsArray() const { return value_->is_array(); }

  // The member of an object; Has is false and At fails when the object has none.
  bool Has(std::string_view key) const;
  JsonField At(std::string_view key) const;
  // The elements of an array, and the members of an object with their keys.
  std::vector<JsonField> Elements() const;
  std::vector<std::pair<std::string, JsonField>> Members() const;

  std::string Text() const;
  double Number() const;
  // An integer from min to max.
  int64_t Integer(int64_t min = std::numeric_limits<int64_t>::min(),
                  int64_t max = std::numeric_limits<int64_t>::max()) const;
  std::vector<std::string> Texts() const;
  std::vector<double> Numbers() const;

  // Throws a BadField naming this value's path and what is wrong with it.
  [[noreturn]] void Fail(std::string_view what) const;

 private:
  // Fails unless the value is of the kind: "must be <kind>, not <the value>".
  void Expect(bool ok, std::string_view kind) const;

  const Json* value_;
  std::string path_;
};

}  // namespace model
