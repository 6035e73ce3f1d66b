// The small encoding the model tests apply rules with: a numeric column cut at 30, a
// category column and a 0/1 column, whose features are 0 age<=30, 1 job=x, 2 flag.
#pragma once

#include "data/encoding.h"

namespace modeltest {

inline data::Encoding SampleEncoding() {
  data::Encoding e;
  e.label = "y";
  e.rule.positive = "yes";
  e.columns = {{"age", data::ColumnKind::kNumeric, {30}, {}},
               {"job", data::ColumnKind::kCategorical, {}, {"x", "z"}},
               {"flag", data::ColumnKind::kBinary, {}, {}}};
  e.features = {data::MakeFeature("age", data::FeatureTest::kAtMost, 30),
                data::MakeFeature("job", data::FeatureTest::kEquals, 0, "x"),
                data::MakeFeature("flag", data::FeatureTest::kOne)};
  return e;
}

}  // namespace modeltest
