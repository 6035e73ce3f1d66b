/*
 * Turns problems with a table's column names into invalid-CSV errors: a label that no column
 * bears, and a name used twice. For a missing label it tries a foreign separator first, then names
 * close to the label, and lists the columns only when neither explains it. Names from the table
 * pass through QuoteExcerpt, which keeps the message on one line.
 */
#include "data/header.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "data/csv.h"

namespace data {

namespace {

constexpr size_t kMaxNamesShown = 5;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for negative values, which bytes above 127 are where char is signed.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The Levenshtein distance of a and b (edits of single bytes).
size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the table is enough: before round i, row[j] is the distance from the first i-1
  // bytes of a to the first j of b, and diagonal saves the old row[j-1] that the round has
  // overwritten.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Names that look like a typing slip: a third of the label's length, at least one edit.
std::vector<std::string> CloseNames(std::string_view label, const std::vector<std::string>& names) {
  std::vector<std::string> close;
  for (const std::string& name : names) {
    // A name that differs only in case is suggested alone, even after closer-placed candidates.
    if (EqualIgnoringCase(name, label)) return {name};
  }
  // A label of 7 bytes allows 2 edits; "y" allows 1, so every one-byte name counts as close.
  const size_t limit = std::max<size_t>(1, label.size() / 3);
  for (const std::string& name : names) {
    if (close.size() < kMaxNamesShown && EditDistance(name, label) <= limit) close.push_back(name);
  }
  return close;
}

std::string QuotedList(const std::vector<std::string>& names, std::string_view last) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? last : ", ";
    text += QuoteExcerpt(names[i]);
  }
  return text;
}

// The separator that a header of one field seems to use, if it holds one.
std::optional<std::string> ForeignSeparator(const std::vector<std::string>& names) {
  if (names.size() != 1) return std::nullopt;
  for (auto [separator, said] : {std::pair{';', "';'"}, {'\t', "a tab"}, {'|', "'|'"}}) {
    if (names[0].find(separator) != std::string::npos) return said;
  }
  return std::nullopt;
}

}  // namespace

absl::Status NoLabelColumn(std::string_view label, const std::vector<std::string>& names) {
  std::string text = "no label column " + QuoteExcerpt(label);
  if (std::optional<std::string> separator = ForeignSeparator(names)) {
    return InvalidCsv(text + "; the header is one field that holds " + *separator +
                      ": the file seems to use " + *separator +
                      " as its separator, but the programs read commas");
  }
  if (std::vector<std::string> close = CloseNames(label, names); !close.empty()) {
    return InvalidCsv(text + "; did you mean " + QuotedList(close, " or ") + "?");
  }
  const size_t shown = std::min(names.size(), kMaxNamesShown);
  text += "; the columns are " +
          QuotedList({names.begin(), names.begin() + shown}, shown < names.size() ? ", " : " and ");
  // Seven names give five, then ", ... (7 in all)"; three give "a", "b" and "c".
  if (shown < names.size()) text += ", ... (" + std::to_string(names.size()) + " in all)";
  return InvalidCsv(text);
}

absl::Status RepeatedName(const std::vector<std::string>& names) {
  std::unordered_map<std::string_view, size_t> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    // The keys are views into names, which must stay unchanged meanwhile. A repeat leaves the
    // first position stored, so a, b, a reports columns 1 and 3.
    auto [at, added] = seen.try_emplace(names[i], i);
    if (added) continue;
    return InvalidCsv("column " + QuoteExcerpt(names[i]) + " appears twice (columns " +
                      std::to_string(at->second + 1) + " and " + std::to_string(i + 1) +
                      "); rename one");
  }
  return absl::OkStatus();
}

}  // namespace data
