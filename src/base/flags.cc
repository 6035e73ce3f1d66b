/*
 * Turns argument strings into typed values, stored through pointers that the owner hands over at
 * registration. The typed registration methods write the default and append an entry holding a
 * kind and an untyped pointer; TryParse looks entries up by name and lets SetValue cast the
 * pointer back according to that kind. The bound variables are the only store of current values,
 * so they must stay alive as long as TryParse or Values may be called. Options have to be
 * registered before TryParse runs, because a name not yet in the list is reported as unknown.
 */
#include "base/flags.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "base/text.h"

namespace base {

namespace {

// Removes a leading sign from *text and tells whether it was a minus.
bool TakeSign(std::string_view* text) {
  if (text->empty() || (text->front() != '-' && text->front() != '+')) return false;
  bool negative = text->front() == '-';
  text->remove_prefix(1);
  return negative;
}

// Removes a base prefix from *text and returns the base it selects (10 without one).
int TakeBase(std::string_view* text) {
  // A lone "0" is too short to carry a prefix and stays decimal, so it still parses; "010" loses
  // its first zero and is read in base 8 as 8.
  if (text->size() < 2 || (*text)[0] != '0') return 10;
  switch ((*text)[1]) {
    case 'x':
    case 'X':
      text->remove_prefix(2);
      return 16;
    case 'o':
    case 'O':
      text->remove_prefix(2);
      return 8;
    case 'b':
    case 'B':
      text->remove_prefix(2);
      return 2;
    default:
      text->remove_prefix(1);
      return 8;
  }
}

}  // namespace

bool ParseInt(std::string_view text, int* value) {
  bool negative = TakeSign(&text);
  int base = TakeBase(&text);
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // "0x" has no digits left and fails here, "08" fails because 8 is no octal digit, and "12a"
  // fails because reading stops before the end. The unsigned target also refuses a second sign, as
  // in "--5".
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  // The lowest int lies one further from zero than the highest: with 32-bit ints "-2147483648"
  // passes and "2147483648" is refused. The negation below is done in 64 bits, where that
  // magnitude fits.
  uint64_t limit = uint64_t{std::numeric_limits<int>::max()} + (negative ? 1 : 0);
  if (magnitude > limit) return false;
  *value = static_cast<int>(negative ? -static_cast<int64_t>(magnitude)
                                     : static_cast<int64_t>(magnitude));
  return true;
}

bool ParseReal(std::string_view text, double* value) {
  bool negative = TakeSign(&text);
  // Only decimal or exponent text: this also keeps "inf" and "nan" out.
  if (text.empty() || !(text.front() == '.' || (text.front() >= '0' && text.front() <= '9'))) {
    return false;
  }
  double magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude,
                                   std::chars_format::general);
  // "0x10" is refused because reading stops at the x, and "1e999" because it is out of range;
  // *value is untouched in both cases.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *value = negative ? -magnitude : magnitude;
  return true;
}

FlagSet::FlagSet(std::string program) : program_(std::move(program)) {}

// The kind must match the type that value points to: SetValue and Values cast by it alone, and
// nothing else remembers the type.
void FlagSet::Register(std::string name, Kind kind, void* value, std::string help,
                       std::string default_text) {
  flags_.push_back(Flag{std::move(name), kind, value, std::move(help), std::move(default_text)});
}

void FlagSet::Int(std::string name, int* value, int def, std::string help) {
  *value = def;
  Register(std::move(name), Kind::kInt, value, std::move(help),
           def == 0 ? "" : std::to_string(def));
}

void FlagSet::Real(std::string name, double* value, double def, std::string help) {
  *value = def;
  Register(std::move(name), Kind::kReal, value, std::move(help),
           def == 0 ? "" : ShortestNumber(def));
}

void FlagSet::Duration(std::string name, std::chrono::nanoseconds* value,
                       std::chrono::nanoseconds def, std::string help) {
  *value = def;
  Register(std::move(name), Kind::kDuration, value, std::move(help),
           def.count() == 0 ? "" : DurationText(def));
}

void FlagSet::Text(std::string name, std::string* value, std::string def, std::string help) {
  // Made before def is moved into the bound variable, since def can't be relied on afterwards.
  std::string default_text = def.empty() ? "" : Quote(def);
  *value = std::move(def);
  Register(std::move(name), Kind::kText, value, std::move(help), std::move(default_text));
}

void FlagSet::Switch(std::string name, bool* value, std::string help) {
  *value = false;
  Register(std::move(name), Kind::kSwitch, value, std::move(help), "");
}

// The result points into flags_, so a later registration may invalidate it; use it at once.
FlagSet::Flag* FlagSet::Find(std::string_view name) {
  for (Flag& flag : flags_) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

void FlagSet::RecordOnlyWhenGiven(std::string_view name) {
  Flag* flag = Find(name);
  if (flag == nullptr) InvariantBroken("RecordOnlyWhenGiven of an option not registered.");
  flag->recorded_when_given = true;
}

// A name that was never registered simply gives false, whereas RecordOnlyWhenGiven ends the
// process for it.
bool FlagSet::Given(std::string_view name) const {
  return std::ranges::any_of(flags_,
                             [&](const Flag& flag) { return flag.name == name && flag.given; });
}

std::string FlagSet::UnknownOption(std::string_view name) const {
  std::vector<std::string> closest;
  for (const Flag& flag : flags_) {
    if (flag.name.starts_with(name)) closest.push_back("-" + flag.name);
  }
  if (closest.empty()) {
    // At most two typos, and fewer than the name has characters: "-x" is no typo of "-k".
    int best = std::min<int>(2, static_cast<int>(name.size()) - 1);
    for (const Flag& flag : flags_) {
      const int distance = EditDistance(name, flag.name);
      if (distance > best) continue;
      // A nearer name drops the farther ones and ties are kept: distances 2, 1, 1 leave only the
      // last two names.
      if (distance < best) closest.clear();
      best = distance;
      closest.push_back("-" + flag.name);
    }
  }
  // Escaped as in a quoted text, so that the complaint stays on one line.
  const std::string escaped = Quote(name);
  // Drops the first and last characters, the quotation marks, and keeps the escaped text between
  // them.
  std::string complaint = "unknown option -" + escaped.substr(1, escaped.size() - 2);
  for (size_t i = 0; i < closest.size(); ++i) {
    // Three candidates read "; did you mean -a, -b or -c?".
    complaint += i == 0 ? "; did you mean " : i + 1 == closest.size() ? " or " : ", ";
    complaint += closest[i];
  }
  return closest.empty() ? complaint : complaint + "?";
}

bool FlagSet::SetValue(const Flag& flag, std::string_view text) {
  switch (flag.kind) {
    case Kind::kInt:
      return ParseInt(text, static_cast<int*>(flag.value));
    case Kind::kReal:
      return ParseReal(text, static_cast<double*>(flag.value));
    case Kind::kDuration:
      return ParseDuration(text, static_cast<std::chrono::nanoseconds*>(flag.value));
    case Kind::kText:
      *static_cast<std::string*>(flag.value) = std::string(text);
      return true;
    case Kind::kSwitch:
      if (text != "1" && text != "0" && text != "true" && text != "false") return false;
      *static_cast<bool*>(flag.value) = text == "1" || text == "true";
      return true;
  }
  return false;
}

FlagSet::Outcome FlagSet::TryParse(std::span<const std::string_view> args, std::string* complaint) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    const bool ends_options = arg == "--";
    // Steps to the argument after "--": if there is none the parse succeeds, otherwise that
    // argument is reported as unexpected even when it looks like an option.
    if (ends_options) ++i;
    if (ends_options || arg.size() < 2 || arg[0] != '-') {
      if (i == args.size()) return Outcome::kOk;
      *complaint = "unexpected argument " + Quote(args[i]);
      if (!argument_hint_.empty()) *complaint += " (" + argument_hint_ + ")";
      return Outcome::kError;
    }
    // "--" alone was handled above, so at least one character follows the dashes and name[0] is in
    // range.
    size_t dashes = arg[1] == '-' ? 2 : 1;
    std::string_view name = arg.substr(dashes);
    if (name[0] == '-' || name[0] == '=') {
      *complaint = "bad flag syntax: " + Quote(arg);
      return Outcome::kError;
    }
    std::string_view value;
    // Only the first "=" splits, so "-f=a=b" gives f the value "a=b".
    size_t eq = name.find('=');
    bool has_value = eq != std::string_view::npos;
    if (has_value) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    Flag* flag = Find(name);
    if (flag == nullptr) {
      // Reached only when the lookup fails, so a registered option called h or help takes
      // precedence. The arguments after a help request are not checked.
      if (name == "h" || name == "help") return Outcome::kHelp;
      *complaint = UnknownOption(name);
      return Outcome::kError;
    }
    if (!has_value && flag->kind == Kind::kSwitch) {
      value = "true";  // a switch takes no separate value
    } else if (!has_value) {
      // "-name=" doesn't come here: it has a value, the empty one.
      if (i + 1 == args.size()) {
        *complaint = "flag needs an argument: -" + flag->name;
        return Outcome::kError;
      }
      // Advancing i consumes the value, so the loop doesn't read the -5 of "-n -5" as an option.
      value = args[++i];
    }
    if (!SetValue(*flag, value)) {
      *complaint = "invalid value " + Quote(value) + " for flag -" + flag->name + ": parse error";
      return Outcome::kError;
    }
    // Set only after the value was accepted, so a refused one doesn't count as given.
    flag->given = true;
  }
  return Outcome::kOk;
}

std::string FlagSet::Usage() const {
  // Indexed by the numeric value of Kind, so the order must follow that enum; a switch shows no
  // kind.
  static constexpr const char* kKindNames[] = {" int", " float", " duration", " string", ""};
  std::string usage = "Usage of " + program_ + ":\n";
  for (const Flag& flag : flags_) {
    usage += "  -" + flag.name + kKindNames[static_cast<int>(flag.kind)] + "\n    \t" + flag.help;
    if (!flag.default_text.empty()) usage += " (default " + flag.default_text + ")";
    usage += "\n";
  }
  return usage;
}

// Reads through the bound pointers at the time of the call, so changes the program made after
// parsing show up too.
std::vector<std::pair<std::string, std::string>> FlagSet::Values() const {
  std::vector<std::pair<std::string, std::string>> values;
  for (const Flag& flag : flags_) {
    if (flag.recorded_when_given && !flag.given) continue;
    std::string text;
    switch (flag.kind) {
      case Kind::kInt:
        text = std::to_string(*static_cast<const int*>(flag.value));
        break;
      case Kind::kReal:
        text = ShortestNumber(*static_cast<const double*>(flag.value));
        break;
      case Kind::kDuration:
        text = DurationText(*static_cast<const std::chrono::nanoseconds*>(flag.value));
        break;
      case Kind::kText:
        // Unquoted, unlike the default shown by Usage.
        text = *static_cast<const std::string*>(flag.value);
        break;
      case Kind::kSwitch:
        text = *static_cast<const bool*>(flag.value) ? "true" : "false";
        break;
    }
    values.emplace_back(flag.name, std::move(text));
  }
  return values;
}

}  // namespace base
