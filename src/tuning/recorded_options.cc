/*
 * Turns the option texts stored in a saved model back into typed values, in the order the model
 * holds them. Each option name is looked up in a fixed table to find its syntax, which decides
 * both how the text is parsed and what an error message says was expected. Items the model already
 * stores as a list bypass that parsing. The first text that does not fit its syntax ends the whole
 * reading with a load error, so a caller gets either a value for each recorded option or none.
 */
#include "tuning/recorded_options.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/flags.h"
#include "base/text.h"
#include "data/csv.h"
#include "data/load_error.h"
#include "tuning/grid_choice.h"
#include "tuning/settings.h"

namespace tuning {

namespace {

// A new enumerator needs a case in both Read and Expected, and an entry in kSyntaxes to be
// reached.
enum class Syntax {
  kInteger,
  kReal,
  kDuration,
  kSwitch,
  kList,
  kWalk,
  kCuts,
  kMetric,
  kClassWeight,
  kSelect,
  kText
};

// The syntax of every option that is not plain text, as the command line declares it.
constexpr std::pair<std::string_view, Syntax> kSyntaxes[] = {
    {"p", Syntax::kInteger},
    {"k", Syntax::kInteger},
    {"iter", Syntax::kInteger},
    {"fac", Syntax::kReal},
    {"t", Syntax::kDuration},
    {"budget", Syntax::kDuration},
    {"c", Syntax::kInteger},
    {"b", Syntax::kInteger},
    {"r", Syntax::kInteger},
    {"e", Syntax::kInteger},
    {"walk", Syntax::kWalk},
    {"beam-width", Syntax::kInteger},
    {"warm-heuristic", Syntax::kInteger},
    {"max-children", Syntax::kInteger},
    {"pos", Syntax::kReal},
    {"neg", Syntax::kReal},
    {"complex", Syntax::kReal},
    {"diverse", Syntax::kReal},
    {"bins", Syntax::kInteger},
    {"cuts", Syntax::kCuts},
    {"na", Syntax::kList},
    {"numeric", Syntax::kList},
    {"categorical", Syntax::kList},
    {"ignore", Syntax::kList},
    {"negate", Syntax::kInteger},
    {"cv", Syntax::kInteger},
    {"cv-sample", Syntax::kInteger},
    {"metric", Syntax::kMetric},
    {"class-weight", Syntax::kClassWeight},
    {"select", Syntax::kSelect},
    {"v", Syntax::kInteger},
    {"quiet", Syntax::kSwitch},
};

// Matches the whole name, without a dash. A name the table lacks falls back to plain text, which
// Read accepts as it stands, so an integer option left out of the table would come back as a
// string and its bad values would go unnoticed.
Syntax SyntaxOf(std::string_view name) {
  const auto* found = std::find_if(std::begin(kSyntaxes), std::end(kSyntaxes),
                                   [&](const auto& s) { return s.first == name; });
  return found == std::end(kSyntaxes) ? Syntax::kText : found->second;
}

// The value of the text under the syntax; nothing when the command line would refuse it.
std::optional<RecordedValue> Read(Syntax syntax, const std::string& text) {
  switch (syntax) {
    case Syntax::kInteger:
      if (int v = 0; base::ParseInt(text, &v)) return v;
      return std::nullopt;
    case Syntax::kReal:
      if (double v = 0; base::ParseReal(text, &v)) return v;
      return std::nullopt;
    case Syntax::kDuration:
      if (std::chrono::nanoseconds v{0}; base::ParseDuration(text, &v)) return v;
      return std::nullopt;
    // The comparison is exact: "true" and "1" both give true, while "True" or an empty text is
    // refused.
    case Syntax::kSwitch:
      if (text == "1" || text == "true") return true;
      if (text == "0" || text == "false") return false;
      return std::nullopt;
    case Syntax::kList:
      return ListItems(text);
    // For the named choices the lookup only checks the text; what is returned is the name itself,
    // still a string. The names are spelled out again in Expected, so the two must change
    // together.
    case Syntax::kWalk:
      if (!WalkNamed(text)) return std::nullopt;
      return text;
    case Syntax::kCuts:
      if (text != "quantile" && text != "label" && text != "ranked" && text != "auto") {
        return std::nullopt;
      }
      return text;
    case Syntax::kMetric:
      if (!MetricNamed(text)) return std::nullopt;
      return text;
    case Syntax::kClassWeight:
      if (text != "none" && text != "balanced") return std::nullopt;
      return text;
    case Syntax::kSelect:
      if (!SelectMarginNamed(text)) return std::nullopt;
      return text;
    case Syntax::kText:
      return text;
  }
  return std::nullopt;
}

// What a value of the syntax must be, for the message about one that is not.
const char* Expected(Syntax syntax) {
  switch (syntax) {
    case Syntax::kInteger:
      return "an integer";
    case Syntax::kReal:
      return "a number";
    case Syntax::kDuration:
      return "a duration such as 500ms or 1m30s";
    case Syntax::kSwitch:
      return "1, 0, true or false";
    case Syntax::kWalk:
      return "dfs, bfs, best or beam";
    case Syntax::kCuts:
      return "quantile, label, ranked or auto";
    case Syntax::kMetric:
      return "accuracy, f1 or balanced";
    case Syntax::kClassWeight:
      return "none or balanced";
    case Syntax::kSelect:
      return "best, 1se or a number of standard errors such as 0.5se";
    // Read refuses no text under these two syntaxes, so ReadRecordedOptions does not ask for their
    // wording.
    case Syntax::kList:
    case Syntax::kText:
      break;
  }
  return "text";
}

}  // namespace

absl::StatusOr<std::vector<RecordedOption>> ReadRecordedOptions(const model::SavedModel& model) {
  std::vector<RecordedOption> options;
  for (const auto& [name, text] : model.options) {
    // Stored items win over the text, which is then not even checked. They keep items that
    // splitting at commas would break: an item "a,b" stays one item here, but ListItems would make
    // it two.
    const auto items = std::ranges::find(model.option_items, name, [](auto& o) { return o.first; });
    if (items != model.option_items.end()) {
      options.push_back({name, items->second});
      continue;
    }
    const Syntax syntax = SyntaxOf(name);
    std::optional<RecordedValue> read = Read(syntax, text);
    if (!read) {
      // With k recorded as "abc", the message reads "bad model file: options.k: must be an
      // integer, not" and then the quoted excerpt.
      return data::LoadError("bad model file: options." + name + ": must be " + Expected(syntax) +
                             ", not " + data::QuoteExcerpt(text));
    }
    options.push_back({name, *std::move(read)});
  }
  return options;
}

std::vector<std::string> ListItems(std::string_view text) {
  std::vector<std::string> items;
  // The bound is <= so that an empty last piece is still visited, where substr at the text's size
  // is valid. For "a, ,b" start goes 0, 2, 4, 6: "a" is kept, the blank piece dropped, "b" kept,
  // and 6 is past the size of 5.
  for (size_t start = 0; start <= text.size();) {
    // Without a further comma find gives npos; capping it at the size keeps end + 1 from wrapping
    // round to 0 and restarting the loop.
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string_view item = data::TrimBlanks(text.substr(start, end - start));
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

}  // namespace tuning
