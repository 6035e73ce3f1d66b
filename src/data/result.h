// Error and Result: how loading reports failure. Every failure of the loader is a value, a
// one-line text, never an exception and never a partial dataset.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace data {

// Errors compare by their text, so a caller can recognise a known error value.
struct Error {
  std::string text;
  // A second line that points to the fix, logged after the text; empty when there is none.
  std::string hint;

  friend bool operator==(const Error& a, const Error& b) { return a.text == b.text; }
};

// Either a value or the error that kept it from being made.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }

  // REQUIRES: ok()
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }

  // REQUIRES: !ok()
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace data
