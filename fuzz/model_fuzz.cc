// Model files from arbitrary text: reading either fails with a one-line error or gives a
// model whose rules name only its features, which writing and reading again keeps as it is
// and which can be applied to a table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/model_file.h"
#include "model/scoring.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  absl::StatusOr<model::SavedModel> read = model::ParseModel(text);
  if (!read.ok()) {
    Check(!std::string(read.status().message()).empty() && std::string(read.status().message()).find('\n') == std::string::npos);
    return 0;
  }
  const model::SavedModel& m = read.value();
  for (const model::SavedRule& r : m.rules) {
    for (int id : r.items) Check(id >= 0 && id < static_cast<int>(m.encoding.features.size()));
  }
  // Written back, it reads as the same model: the same parts, and (NaN objectives compare
  // unequal) the same document again.
  absl::StatusOr<std::string> written = model::ModelJson(m);
  Check(written.ok());
  absl::StatusOr<model::SavedModel> again = model::ParseModel(written.value());
  Check(again.ok());
  const model::SavedModel& back = again.value();
  Check(back.program == m.program && back.options == m.options && back.encoding == m.encoding &&
        back.rules == m.rules && back.training == m.training &&
        back.selection.has_value() == m.selection.has_value());
  Check(model::ModelJson(back).value() == written.value());
  absl::StatusOr<data::RawTable> table = data::ReadRawTable("a,b,label\n1,x,1\n0,y,0\n");
  Check(table.ok());
  absl::StatusOr<model::FiringTable> firing =
      model::FiringTable::Make(m.encoding, m.RuleItemsList(), table.value());
  Check(firing.ok() ? firing.value().Predictions().size() == 2 : !std::string(firing.status().message()).empty());
  return 0;
}
