// Scoring a model on a table given as columns in memory: the rows fire the same rules as
// the same table read from CSV.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/binarize.h"
#include "data/frame_columns.h"
#include "model/scoring.h"

namespace model {
namespace {

TEST(ScoringColumnsTest, RawAdultAsColumnsFiresAsItsCsv) {
  const std::string raw = data::Gunzipped(SHARED_DATA_DIR "/raw/adult.data.gz");
  ASSERT_FALSE(raw.empty());
  const absl::StatusOr<data::RawTable> csv = data::ReadRawTable(raw);
  ASSERT_TRUE(csv.ok()) << csv.status().message();
  const std::unique_ptr<data::FrameColumns> frame = data::AsFrame(csv.value());
  ASSERT_TRUE(frame->table.ok()) << frame->table.status().message();
  absl::StatusOr<data::BinarizedTable> learnt =
      data::Binarize(csv.value(), "income", "", data::LabelRule{">50K"}, 5, /*negate=*/true);
  ASSERT_TRUE(learnt.ok()) << learnt.status().message();
  const data::Encoding& encoding = learnt.value().encoding;
  // Every feature alone, so that every test of every column is scored, and a conjunction.
  std::vector<RuleItems> rules;
  for (int id = 0; id < static_cast<int>(encoding.features.size()); ++id) rules.push_back({id});
  rules.push_back({0, 7, 20});
  absl::StatusOr<FiringTable> a = FiringTable::Make(encoding, rules, csv.value());
  absl::StatusOr<FiringTable> b = FiringTable::Make(encoding, rules, frame->table.value());
  ASSERT_TRUE(a.ok()) << a.status().message();
  ASSERT_TRUE(b.ok()) << b.status().message();
  ASSERT_EQ(a.value().num_rows(), b.value().num_rows());
  for (int64_t r = 0; r < a.value().num_rows(); ++r) {
    ASSERT_EQ(a.value().Firing(r), b.value().Firing(r)) << "row " << r;
  }
  int64_t unlabelled_a = 0, unlabelled_b = 0;
  absl::StatusOr<Confusion> ca =
      Tally(encoding, csv.value(), a.value().Predictions(), &unlabelled_a);
  absl::StatusOr<Confusion> cb =
      Tally(encoding, frame->table.value(), b.value().Predictions(), &unlabelled_b);
  ASSERT_TRUE(ca.ok() && cb.ok());
  EXPECT_EQ(ca.value().true_pos, cb.value().true_pos);
  EXPECT_EQ(ca.value().false_pos, cb.value().false_pos);
  EXPECT_EQ(ca.value().true_neg, cb.value().true_neg);
  EXPECT_EQ(unlabelled_a, unlabelled_b);
}

}  // namespace
}  // namespace model
