/*
 * Loads CSV text, and files written to the temporary directory, and checks the counts, bitmaps,
 * weights and error messages that come out. Nearly all expectations rest on record ids: rows
 * labelled 1 are numbered from 0 in file order and rows labelled 0 go on from num_pos, so a
 * feature's pos and neg share one id range. Small tables are worked out by hand, while the large
 * ones build their expected ids beside the text or compare two readings of the same content. Tests
 * of valid text mostly go through MustLoad, and tests of errors keep the StatusOr to look at its
 * message.
 */
#include "data/binary_dataset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/load_error.h"

namespace data {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// An ASSERT cannot be used in a function that returns a value, so a failed load is recorded as a
// nonfatal failure and the test goes on with an empty dataset. An empty weight name means that no
// column holds weights.
BinaryDataset MustLoad(std::string_view text, std::string_view weight = "") {
  absl::StatusOr<BinaryDataset> got = LoadBinaryDatasetFromText(text, "label", weight);
  EXPECT_TRUE(got.ok()) << got.status().message();
  return got.ok() ? std::move(got).value() : BinaryDataset{};
}

std::vector<std::string> Names(const BinaryDataset& d) {
  std::vector<std::string> names;
  for (const BinaryFeature& f : d.features) names.push_back(f.name);
  return names;
}

TEST(LoadBinaryDatasetTest, PositivesAreNumberedFirstAndOtherLabelsDropped) {
  // Labels 1, 0, 1, 2: rows 1 and 3 get ids 0 and 1, row 2 gets id 2, row 4 none, so f holds
  // 1, 1, 0 for the ids 0, 1, 2. Row 4's values are never checked.
  BinaryDataset d = MustLoad(
      "f,g,label\n"
      "1,0,1\n"
      "0,1,0\n"
      "1,1,1\n"
      "7,x,2\n");
  EXPECT_EQ(d.num_pos, 2);
  EXPECT_EQ(d.num_neg, 1);
  ASSERT_EQ(d.features.size(), 2u);
  EXPECT_THAT(d.features[0].pos.ToVector(), ElementsAre(0, 1));
  EXPECT_THAT(d.features[0].neg.ToVector(), IsEmpty());
  // g is 0, 1, 1 in rows 1 to 3, whose ids are 0, 2, 1: pos gets id 1 and neg gets id 2, as
  // negative ids do not start again at 0.
  EXPECT_THAT(d.features[1].pos.ToVector(), ElementsAre(1));
  EXPECT_THAT(d.features[1].neg.ToVector(), ElementsAre(2));
  EXPECT_TRUE(d.weights.unit());
}

TEST(LoadBinaryDatasetTest, FeatureIdsFollowTheColumnsWithoutTheLabel) {
  BinaryDataset d = MustLoad("x,y,label,z\n1,0,1,1\n");
  EXPECT_THAT(Names(d), ElementsAre("x", "y", "z"));
  // z is the fourth column of the text but has id 2, because the label between y and z uses up no
  // id.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.features[i].id, i);
  EXPECT_THAT(d.features[2].pos.ToVector(), ElementsAre(0));
}

TEST(LoadBinaryDatasetTest, WeightsFollowRecordIdsAndAreNoFeature) {
  BinaryDataset d = MustLoad("x,w,label\n1,0.5,1\n0,2,0\n1,1.25e0,1\n", "w");
  EXPECT_THAT(Names(d), ElementsAre("x"));
  // The file order is 0.5, 2, 1.25, but the second row is the negative one and gets id 2, so its
  // weight comes last. The three values are exact in a float, which lets plain equality work.
  EXPECT_THAT(d.weights.span(), ElementsAre(0.5f, 1.25f, 2.0f));
  EXPECT_THAT(d.features[0].pos.ToVector(), ElementsAre(0, 1));
}

// The byte order mark is a string literal of its own because a hex escape takes in all hex digits
// that follow, and the f of the header is one.
TEST(LoadBinaryDatasetTest, AcceptedSpellings) {
  struct Case {
    std::string_view text;
    // Record ids, not row numbers in the text. In the integer spellings +1, 1.0 and 01 read as 1
    // and -0 as 0, which leaves ids 0, 1 and 3.
    std::vector<uint32_t> want_pos;  // of the only feature
    std::string_view why;
  } cases[] = {
      {"# made by hand\n# a,label\nf,label\n1,1\n# middle\n0,1\n# end\n", {0}, "comments"},
      {"\"f\",\"label\"\r\n\"1\",\"1\"\r\n", {0}, "quoted cells, CRLF"},
      {"f,label\n+1,1\n1.0,1\n-0,1\n01,1\n", {0, 1, 3}, "integer spellings"},
      {"f,label\n1,1.0\n1,+1\n1,0.0\n", {0, 1}, "real labels select like integer ones"},
      {"f,label\nTrue,1\nfalse,1\nTRUE,1\n0,1\n", {0, 2}, "bool texts, as data frames write"},
      {"\xEF\xBB\xBF"
       "f,label\n1,1\n",
       {0},
       "byte order mark"},
      {"f,label\n1,x\n1,NA\n1,\n1,0.5\n", {}, "rows with other labels are dropped"},
  };
  for (const Case& c : cases) {
    BinaryDataset d = MustLoad(c.text);
    ASSERT_EQ(d.features.size(), 1u) << c.why;
    // Also shows that quotes and the byte order mark do not become part of the name, and that the
    // commented "# a,label" is not taken for the header.
    EXPECT_EQ(d.features[0].name, "f") << c.why;
    EXPECT_EQ(d.features[0].pos.ToVector(), c.want_pos) << c.why;
  }
}

TEST(LoadBinaryDatasetTest, QuotedHeaderNamesAreUnescaped) {
  BinaryDataset d = MustLoad("\"a,b\",\"say \"\"hi\"\"\",label\n1,0,1\n");
  EXPECT_THAT(Names(d), ElementsAre("a,b", "say \"hi\""));
}

// Rows without a usable label are not an error, unlike a header with no rows below it, which fails
// with "no data rows". The feature is still there, with nothing in its bitmap.
TEST(LoadBinaryDatasetTest, NoLabelledRowsGiveAnEmptyDataset) {
  BinaryDataset d = MustLoad("f,label\n1,5\n");
  EXPECT_EQ(d.num_pos + d.num_neg, 0);
  ASSERT_EQ(d.features.size(), 1u);
  EXPECT_TRUE(d.features[0].pos.IsEmpty());
}

TEST(LoadBinaryDatasetTest, MalformedInputIsAnErrorNeverAPartialDataset) {
  struct Case {
    // Owns its text, since the cases of 8 MiB are put together at run time and a view of such a
    // temporary would dangle.
    std::string text;
    std::string_view weight;
    std::string_view want;
  } cases[] = {
      {"", "", "empty input"},
      {"\n# only a comment\n", "", "empty input"},
      {"f,label\n", "", "no data rows"},
      {"f,label\n# nothing\n\n", "", "no data rows"},
      {"f,g\n1,0\n", "", "no label column \"label\""},
      {"f,label\n1\n", "", "line 2: 1 fields, but the first record has 2"},
      {"f,label\n1,1\n1,1,1\n", "", "line 3: 3 fields"},
      {"f,label\n\"1,1\n", "", "quoted field without a closing quote"},
      {"f,label\n1\"x,1\n", "", "quote inside an unquoted field"},
      {"f,label\nx,1\n", "", "line 2, column \"f\": \"x\" is not an integer"},
      {"f,label\nyes,0\n", "", "is not an integer"},
      {"f,label\n0.5,1\n", "", "\"0.5\" is not an integer"},
      {"f,label\nNA,1\n", "", "missing value \"NA\""},
      {"f,label\n<nil>,0\n", "", "missing value"},
      {"f,label\n,1\n", "", "missing value \"\""},
      {"f,label\n2,1\n", "", "Invalid CSV: Only binarized data are supported."},
      {"f,label\n-1,0\n", "", "Invalid CSV: Only binarized data are supported."},
      {"f,label\n1e3,1\n", "", "Invalid CSV: Only binarized data are supported."},
      // A bad value is reported before a non-binary one of the same column, columns in
      // order, the positive rows before the negative ones; the text is checked first.
      {"f,label\n2,1\nx,1\n", "", "\"x\" is not an integer"},
      {"f,g,label\n2,x,1\n", "", "Only binarized data"},
      {"f,g,label\n1,2,1\nx,1,1\n", "", "column \"f\""},
      {"f,g,label\n1,x,0\n2,1,1\n", "", "Only binarized data"},
      {"f,label\n2,1\n1\n", "", "line 3: 1 fields"},
      {"f,g\n1\n", "", "line 2: 1 fields"},
      {"f,w,label\n1,NA,1\n", "w", "column \"w\": missing value"},
      {"f,w,label\n1,abc,1\n", "w", "\"abc\" is not a number"},
      {"f,w,label\n1,inf,1\n", "w", "\"inf\" is not a number"},
      {"f,label\n1,1\n", "w", "no weight column \"w\""},
      {"f,label\n1,1\n", "label", "-w names the label column \"label\""},
      {"f,label\n" + std::string(8 << 20, '1') + ",1\n", "", "is not an integer"},
      {"f,label\n" + std::string(8 << 20, 'x') + ",1\n", "", "is not an integer"},
      {std::string(8 << 20, 'x') + "\n1\n", "", "no label column"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<BinaryDataset> got = LoadBinaryDatasetFromText(c.text, "label", c.weight);
    // Keeps the 8 MiB inputs out of the failure output.
    std::string_view what = std::string_view(c.text).substr(0, 40);
    ASSERT_FALSE(got.ok()) << what;
    EXPECT_THAT(got.status().message(), HasSubstr(c.want)) << what;
    // A message may quote the offending cell, so this bound makes sure that a cell of 8 MiB is not
    // quoted in full.
    EXPECT_LT(got.status().message().size(), 200u) << what;
    EXPECT_EQ(got.status().message().find('\n'), std::string::npos) << what;
  }
}

TEST(LoadBinaryDatasetTest, NonBinaryValuesGiveTheBinarizationErrorValue) {
  absl::StatusOr<BinaryDataset> got = LoadBinaryDatasetFromText("f,label\n0,0\n2,0\n", "label", "");
  ASSERT_FALSE(got.ok());
  // Full equality: no line or column is added around the constant, unlike the messages about cells
  // that are not integers.
  EXPECT_EQ(got.status().message(), kBinarizationError);
}

TEST(LoadBinaryDatasetTest, BinaryGarbageEndsInAnError) {
  // The fixed seed gives the same bytes in each run, so a failing trial can be repeated. Even
  // trials draw bytes 0 to 254, odd ones 1 to 255.
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    std::string text(4096, '\0');
    // Odd trials leave out NUL bytes, so the CSV checks themselves must catch the garbage.
    for (char& c : text) c = static_cast<char>(random() % 255 + (trial % 2));
    absl::StatusOr<BinaryDataset> got = LoadBinaryDatasetFromText(text, "label", "");
    ASSERT_FALSE(got.ok()) << trial;
    EXPECT_EQ(got.status().message().find('\n'), std::string::npos) << got.status().message();
  }
}

TEST(LoadBinaryDatasetTest, MissingFileIsAnOpenError) {
  absl::StatusOr<BinaryDataset> got = LoadBinaryDatasetFromCSV("/nonexistent/x.csv", "label", "");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.status().message(), "open /nonexistent/x.csv: No such file or directory");
}

// On Linux a directory can be opened for reading and it is the read that fails, with EISDIR, so
// this differs from the missing file above.
TEST(LoadBinaryDatasetTest, DirectoryIsAReadError) {
  absl::StatusOr<BinaryDataset> got = LoadBinaryDatasetFromCSV("/", "label", "");
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.status().message(), HasSubstr("Is a directory"));
}

// Binary mode keeps line ends and NUL bytes as given. The stream is a temporary, so it is flushed
// and closed before the path is returned, and a second call with the same name replaces the file.
std::string WriteTemp(std::string_view name, std::string_view text) {
  const std::string path = ::testing::TempDir() + std::string(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Rows enough for several chunks of both classes and several blocks of text: the bitmaps
// are made a chunk at a time and the negatives moved up after the positives at the end.
TEST(LoadBinaryDatasetTest, ALargeFileLoadsRowByRow) {
  constexpr int kRows = 300'000;
  std::string text = "f,w,g,label\n";
  std::vector<uint32_t> want_f[2], want_g[2];  // by label, numbered within the label
  std::vector<float> want_weights[2];
  int count[2] = {0, 0};
  for (int r = 0; r < kRows; ++r) {
    // 7919 leaves 2 when divided by 13, so the test is 2 * (r % 13) % 13 < 4, true for remainders
    // 0, 1, 7 and 8. Four rows in 13 are positive, mixed in among the negatives.
    const int label = (r % 13 * 7919 % 13) < 4;
    // f is set in every third row, g in alternating runs of 1000 rows, so the bitmaps see both
    // scattered bits and long runs.
    const bool f = r % 3 == 0, g = (r / 1000) % 2 == 1;
    if (f) want_f[label].push_back(count[label]);
    if (g) want_g[label].push_back(count[label]);
    want_weights[label].push_back(r % 5);
    ++count[label];
    for (const char cell : {f ? '1' : '0', static_cast<char>('0' + r % 5), g ? '1' : '0'}) {
      text += cell;
      text += ',';
    }
    text += label ? "1\n" : "0\n";
  }
  // Negative ids start after the last positive, a number known only once all rows are counted. Row
  // 2, the first negative, has number 0 within its label and becomes id 92308.
  for (uint32_t& id : want_f[0]) id += count[1];
  for (uint32_t& id : want_g[0]) id += count[1];
  want_weights[1].insert(want_weights[1].end(), want_weights[0].begin(), want_weights[0].end());

  absl::StatusOr<BinaryDataset> got =
      LoadBinaryDatasetFromCSV(WriteTemp("large.csv", text), "label", "w");
  ASSERT_TRUE(got.ok()) << got.status().message();
  const BinaryDataset& d = got.value();
  EXPECT_EQ(d.num_pos, count[1]);
  EXPECT_EQ(d.num_neg, count[0]);
  ASSERT_THAT(Names(d), ElementsAre("f", "g"));
  EXPECT_EQ(d.features[0].pos.ToVector(), want_f[1]);
  EXPECT_EQ(d.features[0].neg.ToVector(), want_f[0]);
  EXPECT_EQ(d.features[1].pos.ToVector(), want_g[1]);
  EXPECT_EQ(d.features[1].neg.ToVector(), want_g[0]);
  EXPECT_THAT(d.weights.span(), ElementsAreArray(want_weights[1]));
}

// Errors far into a file, found while earlier blocks are already converted, read as those
// of the same text held whole.
TEST(LoadBinaryDatasetTest, ErrorsFarIntoAFileReadAsInTheText) {
  using namespace std::string_literals;
  std::string rows = "f,g,label\n";
  for (int r = 0; r < 200'000; ++r) rows += r % 2 ? "1,0,1\n" : "0,1,0\n";
  // The s suffix matters in the last tail: a std::string literal keeps its length, whereas "\0\n"
  // as a plain char pointer would end at the NUL.
  const std::string tails[] = {
      "1,0\n",                     // too few fields
      "1,\"0\n1,0,1\n",             // a quote left open
      "1,0\"x,1\n",                // a quote inside a field
      "1,2,0\n",                   // another integer
      "1,x,1\n1,2,1\n",             // a bad value before another integer
      "1,0\n"s + std::string(3 << 20, '1') + "\0\n"s,  // a NUL after the first error
  };
  for (const std::string& tail : tails) {
    const std::string text = rows + tail;
    absl::StatusOr<BinaryDataset> whole = LoadBinaryDatasetFromText(text, "label", "");
    absl::StatusOr<BinaryDataset> file =
        LoadBinaryDatasetFromCSV(WriteTemp("late.csv", text), "label", "");
    ASSERT_FALSE(whole.ok()) << tail.substr(0, 20);
    ASSERT_FALSE(file.ok()) << tail.substr(0, 20);
    // Compares the two routes with each other instead of with fixed wording, so this holds when a
    // message is reworded for both.
    EXPECT_EQ(file.status().message(), whole.status().message());
    EXPECT_EQ(HintOf(file.status()), HintOf(whole.status()));
  }
}

// The shipped dataset against a plain line-by-line reading of the same file.
TEST(LoadBinaryDatasetTest, ShippedDatasetMatchesAPlainReading) {
  const std::string path = TEST_DATA_DIR "/../../data/tic-tac-toe.train.csv";
  absl::StatusOr<BinaryDataset> got = LoadBinaryDatasetFromCSV(path, "label", "");
  ASSERT_TRUE(got.ok()) << got.status().message();
  const BinaryDataset& d = got.value();

  std::ifstream in(path);
  std::string line;
  std::getline(in, line);                 // header
  std::vector<std::vector<int>> rows[2];  // by label
  while (std::getline(in, line)) {
    std::vector<int> values;
    // Cells are one digit wide, so they sit at even offsets and the commas at odd ones: "1,0,1"
    // gives 1, 0, 1.
    for (size_t i = 0; i < line.size(); i += 2) values.push_back(line[i] - '0');
    // The label is the last column, so once it is popped the index into values equals the feature
    // id, which the checks below use as rows[label][j][f.id].
    int label = values.back();
    values.pop_back();
    rows[label].push_back(values);
  }
  ASSERT_EQ(d.num_pos, static_cast<int>(rows[1].size()));
  ASSERT_EQ(d.num_neg, static_cast<int>(rows[0].size()));
  EXPECT_EQ(d.num_pos + d.num_neg, 670);
  ASSERT_EQ(d.features.size(), 27u);
  EXPECT_EQ(d.features[0].name, "top-left-square=b");
  for (const BinaryFeature& f : d.features) {
    std::vector<uint32_t> want_pos, want_neg;
    for (size_t j = 0; j < rows[1].size(); ++j) {
      if (rows[1][j][f.id]) want_pos.push_back(j);
    }
    for (size_t j = 0; j < rows[0].size(); ++j) {
      // j counts within the negatives, so num_pos is added to reach the shared id range.
      if (rows[0][j][f.id]) want_neg.push_back(d.num_pos + j);
    }
    EXPECT_EQ(f.pos.ToVector(), want_pos) << f.name;
    EXPECT_EQ(f.neg.ToVector(), want_neg) << f.name;
  }
}

}  // namespace
}  // namespace data
