#include "tuning/recorded_options.h"

#include <algorithm>
#include <optional>

#include "data/load_error.h"

namespace tuning {

absl::StatusOr<std::vector<RecordedOption>> ReadRecordedOptions(const model::SavedModel& model) {
  std::vector<RecordedOption> options;
  for (const auto& [name, text] : model.options) {
    const auto items = std::ranges::find(model.option_items, name, [](auto& o) { return o.first; });
    if (items != model.option_items.end()) {
      options.push_back({name, items->second});
      continue;
    }
    const Option* option = FindOption(name);
    if (option == nullptr) {
      options.push_back({name, text});
      continue;
    }
    std::optional<OptionValue> read = ReadOptionText(*option, text);
    if (!read) {
      return data::LoadError("bad model file: options." + name + ": must be " +
                             ExpectedValue(*option) + ", not " + data::QuoteExcerpt(text));
    }
    options.push_back({name, *std::move(read)});
  }
  return options;
}

}  // namespace tuning
