// What the header of a table tells when a column cannot be used: a name the header lacks,
// with the names the user may have meant, and a name it holds twice. The errors are
// "Invalid CSV: ..." lines, like every loading error about the table's content.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"

namespace data {

// The error of a label column the header lacks. It names what the user may have meant: a
// name that differs only in case, else names a few edits away, else the first few names;
// and when the header is one field holding ';', a tab or '|', that separator.
absl::Status NoLabelColumn(std::string_view label, const std::vector<std::string>& names);

// The error of the first name that the header holds twice, naming both columns; OK when
// all names differ. Columns are found by name in a model, so two of one name cannot both
// be read.
absl::Status RepeatedName(const std::vector<std::string>& names);

}  // namespace data
