// Binarising arbitrary text (with quantile cuts and with cuts from the labels), then scoring
// the same rows with one rule per feature: binarising either fails with a one-line error or
// gives features whose records are exactly the rows that the scoring of a saved model finds
// carrying them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/binarize.h"
#include "model/scoring.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool OneLine(const absl::Status& s) {
  const std::string text(s.message());
  return !text.empty() && text.find('\n') == std::string::npos;
}

void CheckScoring(const data::RawTable& table, const data::BinarizedTable& b) {
  const data::BinaryDataset& d = b.dataset;
  Check(b.encoding.features.size() == d.features.size());
  std::vector<model::RuleItems> rules;
  for (size_t i = 0; i < d.features.size(); ++i) rules.push_back({static_cast<int>(i)});
  absl::StatusOr<model::FiringTable> firing = model::FiringTable::Make(b.encoding, rules, table);
  if (!firing.ok()) {
    Check(OneLine(firing.status()));
    return;
  }
  // Record ids: the positive rows, then the negative rows, each in table order.
  std::vector<int64_t> pos, neg;
  const std::vector<std::string_view>& labels = table.columns[*table.Find(b.encoding.label)];
  for (int64_t r = 0; r < table.num_rows(); ++r) {
    const data::LabelRule::Class c = b.encoding.rule.Of(labels[r]);
    if (c != data::LabelRule::Class::kNone) (c == data::LabelRule::Class::kPositive ? pos : neg).push_back(r);
  }
  Check(static_cast<int64_t>(pos.size()) == d.num_pos && static_cast<int64_t>(neg.size()) == d.num_neg);
  const auto fires = [&](int64_t row, size_t i) {
    const std::vector<int> f = firing.value().Firing(row);
    return std::find(f.begin(), f.end(), static_cast<int>(i)) != f.end();
  };
  for (size_t i = 0; i < d.features.size(); ++i) {
    for (size_t j = 0; j < pos.size(); ++j) {
      Check(fires(pos[j], i) == d.features[i].pos.Contains(static_cast<uint32_t>(j)));
    }
    for (size_t j = 0; j < neg.size(); ++j) {
      Check(fires(neg[j], i) == d.features[i].neg.Contains(static_cast<uint32_t>(pos.size() + j)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  absl::StatusOr<data::RawTable> table =
      data::ReadRawTable(std::string(reinterpret_cast<const char*>(data), size));
  if (!table.ok()) {
    Check(OneLine(table.status()));
    return 0;
  }
  for (const data::LabelRule& rule : {data::LabelRule{}, data::LabelRule{"yes"}}) {
    for (data::CutMethod cuts : {data::CutMethod::kQuantile, data::CutMethod::kLabel}) {
      data::ColumnChoices choices;
      choices.cuts = cuts;
      absl::StatusOr<data::BinarizedTable> b =
          data::Binarize(table.value(), "label", "", rule, 3, /*negate=*/false, choices);
      if (b.ok()) {
        CheckScoring(table.value(), b.value());
      } else {
        Check(OneLine(b.status()));
      }
    }
  }
  return 0;
}
