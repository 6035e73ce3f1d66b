#include "data/load_error.h"

#include <utility>

#include "absl/strings/cord.h"
#include "absl/types/optional.h"

namespace data {

namespace {

// The payload key under which a failure carries its hint.
constexpr char kHintKey[] = "type.tarvel/data.LoadError.hint";

}  // namespace

absl::Status LoadError(std::string text, std::string hint) {
  absl::Status status = absl::InvalidArgumentError(text);
  if (!hint.empty()) status.SetPayload(kHintKey, absl::Cord(std::move(hint)));
  return status;
}

std::string HintOf(const absl::Status& status) {
  const absl::optional<absl::Cord> hint = status.GetPayload(kHintKey);
  return hint ? std::string(*hint) : std::string();
}

}  // namespace data
