// The CSV loader on arbitrary text, without and with a weight column: it must either fail
// with a one-line error or hand over a dataset whose record ids and weights agree with its
// counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/binary_dataset.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckDataset(const data::BinaryDataset& d, bool weighted) {
  Check(d.num_pos >= 0 && d.num_neg >= 0);
  const uint64_t numRecords = static_cast<uint64_t>(d.num_pos) + d.num_neg;
  Check(weighted ? d.weights.span().size() == numRecords : d.weights.unit());
  for (size_t i = 0; i < d.features.size(); ++i) {
    const data::BinaryFeature& f = d.features[i];
    Check(f.id == static_cast<int>(i));
    Check(f.pos.IsEmpty() || f.pos.Maximum() < static_cast<uint32_t>(d.num_pos));
    uint32_t first = 0;
    Check(f.neg.IsEmpty() ||
          (f.neg.Select(0, &first) && first >= static_cast<uint32_t>(d.num_pos) &&
           f.neg.Maximum() < numRecords));
  }
}

void Load(std::string_view text, std::string_view weight) {
  absl::StatusOr<data::BinaryDataset> loaded = data::LoadBinaryDatasetFromText(text, "label", weight);
  if (loaded.ok()) {
    CheckDataset(loaded.value(), !weight.empty());
  } else {
    Check(!std::string(loaded.status().message()).empty());
    Check(std::string(loaded.status().message()).find('\n') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Load(text, "");
  Load(text, "w");
  return 0;
}
