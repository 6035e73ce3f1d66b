// A small command-line option parser: options are registered on a FlagSet, each bound to a
// variable that receives its default at registration and its value when parsed.
//
// Syntax: "-name value" or "-name=value", with one or two leading dashes; "--" ends the
// options. Every other argument must be an option or its value: a file named without its
// option would otherwise be dropped without a word, so an argument left after the options
// ("-" alone counts as one) is an error. Values:
//   integer   signed decimal, or with a 0x, 0o or 0b prefix, or a leading 0 for octal;
//   real      decimal or exponent text ("0.1", "-2", "1e-3"); no infinities or NaN;
//   duration  a duration text such as "500ms", "1m30s" (see ParseDuration);
//   text      the next argument as it is, even when it starts with a dash;
//   switch    nothing ("-quiet" alone turns it on), or "=" and 1, 0, true or false.
// A text option given twice keeps the last value. The complaint about an unknown option names
// the closest options: those it is the start of, or else those within two typos of it.
//
// A help request and an error are outcomes for the caller, who decides how the process ends.
//
// Not thread-safe; meant to be used once, at the start of main.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

class FlagSet {
 public:
  explicit FlagSet(std::string program);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Each call registers the option `name` (without dashes) bound to *value, which is set to
  // def right away. Names must be unique.
  void Int(std::string name, int* value, int def, std::string help);
  void Real(std::string name, double* value, double def, std::string help);
  void Duration(std::string name, std::chrono::nanoseconds* value, std::chrono::nanoseconds def,
                std::string help);
  void Text(std::string name, std::string* value, std::string def, std::string help);
  void Switch(std::string name, bool* value, std::string help);  // off by default

  // Leaves the registered option `name` out of Values() unless TryParse met it: what Values()
  // lists is recorded with every result, so an option added later is marked this way and the
  // records of runs that do not use it stay as they were before it existed.
  // REQUIRES: `name` is registered.
  void RecordOnlyWhenGiven(std::string_view name);

  // Added in parentheses to the complaint about an argument left after the options, to say
  // what the user may have meant (e.g. "use -d FILE").
  void set_argument_hint(std::string hint) { argument_hint_ = std::move(hint); }

  enum class Outcome { kOk, kHelp, kError };
  // Parses args (the arguments after the program name) without leaving the process. On kError
  // *complaint holds a one-line reason; bound variables already parsed keep their new values.
  Outcome TryParse(std::span<const std::string_view> args, std::string* complaint);

  // "Usage of <program>:" then one entry per option in registration order: the option with
  // its value kind, then its help text and its default when that is not zero or empty.
  std::string Usage() const;

  // Whether TryParse met the option `name` with a value: a value given explicitly may mean
  // something other than the same value left as the default.
  bool Given(std::string_view name) const;

  // Every option's name and current value as text, in registration order (durations as
  // DurationText, reals in shortest form), except the options recorded only when given that
  // TryParse did not meet.
  std::vector<std::pair<std::string, std::string>> Values() const;

 private:
  enum class Kind { kInt, kReal, kDuration, kText, kSwitch };
  struct Flag {
    std::string name;
    Kind kind;
    void* value;
    std::string help;
    std::string default_text;          // empty when the default is zero or empty
    bool given = false;                // met by TryParse
    bool recorded_when_given = false;  // see RecordOnlyWhenGiven
  };

  void Register(std::string name, Kind kind, void* value, std::string help,
                std::string default_text);
  Flag* Find(std::string_view name);
  std::string UnknownOption(std::string_view name) const;
  static bool SetValue(const Flag& flag, std::string_view text);

  std::string program_;
  std::string argument_hint_;
  std::vector<Flag> flags_;
};

// The number syntaxes of integer and real options. ParseInt accepts an optional sign and
// decimal digits, or digits after a 0x, 0o or 0b prefix or a leading 0 (octal), within the
// range of int. ParseReal accepts decimal or exponent text within the range of double;
// infinities, NaN and hexadecimal forms are refused.
bool ParseInt(std::string_view text, int* value);
bool ParseReal(std::string_view text, double* value);

}  // namespace base
