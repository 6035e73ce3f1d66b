// The formats of -o, as one table: each format's name, what it prints, and how it writes a
// learnt model. A new format is one more entry.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "model/model_file.h"

namespace cli {

struct OutputFormat {
  std::string_view name;
  std::string_view help;
  bool is_model_file = false;  // prints the document -save writes
  // The text printed for the model; json is its document when is_model_file (else empty).
  std::string (*write)(const model::SavedModel& saved, const std::string& json) = nullptr;
};

// Every format, the default ("h") first.
std::span<const OutputFormat> OutputFormats();

// The format of that name; null when there is none.
const OutputFormat* OutputFormatNamed(std::string_view name);

// "h: human readable rule set; i: ...", for the help of -o.
std::string OutputFormatsHelp();

}  // namespace cli
