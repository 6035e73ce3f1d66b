/*
 * Checks how CSV text is split into records, which texts are rejected and with what message, and
 * that reading a file in small blocks gives the same outcome as reading the whole text. The
 * ReadAll helpers run a reader to its end and collect records, starting lines and the final error,
 * so that one outcome can be compared with another. The last tests cover the helpers for UTF-8
 * checks, doubled quotes and short excerpts.
 */
#include "data/csv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace data {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Records = std::vector<std::vector<std::string>>;

struct ReadOutcome {
  Records records;
  std::vector<int64_t> lines;  // the line each record starts on
  std::string error;
};

ReadOutcome ReadAll(CsvReader* reader) {
  ReadOutcome out;
  // One vector serves every call, and the reader replaces its cells with those of the next record.
  std::vector<std::string_view> cells;
  while (reader->Next(&cells)) {
    // The cells are views, so they are copied into strings that remain usable after the reader and
    // its input are gone.
    out.records.emplace_back(cells.begin(), cells.end());
    out.lines.push_back(reader->line());
  }
  // Next returns false at the end of the text and on a fault alike. Only the error tells them
  // apart, and it is empty after a normal end.
  out.error = reader->error();
  return out;
}

ReadOutcome ReadAll(std::string_view text) {
  CsvReader reader(text);
  return ReadAll(&reader);
}

// The text read from a file a few bytes at a time, so that blocks end everywhere: inside
// fields, quoted fields, comments, line ends and byte order marks.
ReadOutcome ReadInBlocks(const std::string& text, size_t block_bytes) {
  const std::string path = ::testing::TempDir() + "csv_blocks.csv";
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before it is opened for reading. Each call overwrites the same file.
  std::ofstream(path, std::ios::binary) << text;
  absl::StatusOr<TextInput> input = TextInput::Open(path, block_bytes);
  EXPECT_TRUE(input.ok());
  CsvReader reader(&input.value());
  return ReadAll(&reader);
}

// Texts of every kind: records, comments and what the reader rejects.
const std::vector<std::string>& Texts() {
  using namespace std::string_literals;
  // The suffix s on texts with a NUL byte keeps their full length; a plain literal would be cut at
  // the first NUL.
  static const std::vector<std::string> texts = {
      "a,b\r\n1,0\r\n",
      "a,b\n1,0\r",
      "a\rb,c\n",
      "# top\na,b\n#1,2,3\n1,0\n# end",
      "\na,b\n\n\r\n1,0\n\n",
      "\"a,1\",\"b\"\"q\"\"\"\n\"\",0\n",
      "\"x\n#y\",c\r\n\"1\n\n2\"\"\r\n\",d\n",
      "\xEF\xBB\xBF\"a\",b\n",
      " a ,\tb\n 1,\" 0\"\n",
      "a,b\n1,0\n\n# c\n1,0,1\n",
      "a,b\n1,\"0\n1,0\n",
      "a,b\n1,0\"\n",
      "\"a\"\r,c\n",
      "a,b\n1,0\n0,\0\n"s,
      "a,b\n1\n2,3\n\0\n"s,
      "\xFF\xFE"
      "a\0,\0b\0"s,
  };
  return texts;
}

// Cells come out without their outer quotes, but doubled quotes inside them stay doubled.
// UnescapeCell, tested below, is what turns each pair into one quote.
TEST(CsvReaderTest, SplitsRecords) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    Records want;
    std::string_view why;
  } cases[] = {
      {"a,b\n1,0\n", {{"a", "b"}, {"1", "0"}}, "plain"},
      {"a,b\r\n1,0\r\n", {{"a", "b"}, {"1", "0"}}, "CRLF line ends"},
      {"a,b\n1,0", {{"a", "b"}, {"1", "0"}}, "no line end at the end"},
      {"a,b\n1,0\r", {{"a", "b"}, {"1", "0"}}, "a carriage return ends the text"},
      {"a\rb,c\n", {{"a\rb", "c"}}, "a lone carriage return is data"},
      {"# top\na,b\n#1,2,3\n1,0\n# end", {{"a", "b"}, {"1", "0"}}, "comments anywhere"},
      {"\na,b\n\n\r\n1,0\n\n", {{"a", "b"}, {"1", "0"}}, "empty lines are skipped"},
      {"a,#b\n", {{"a", "#b"}}, "# inside a record is data"},
      {"a,\n,\n", {{"a", ""}, {"", ""}}, "empty fields"},
      {"\"a,1\",\"b\"\"q\"\"\"\n\"\",0\n", {{"a,1", "b\"\"q\"\""}, {"", "0"}}, "quoted fields"},
      {"\"x\n#y\",c\r\n", {{"x\n#y", "c"}}, "a quoted field spans lines, # included"},
      {"\"1\"\r\n", {{"1"}}, "closing quote before CRLF"},
      {"\xEF\xBB\xBF\"a\",b\n", {{"a", "b"}}, "a UTF-8 byte order mark is dropped"},
      {" a ,\tb\n 1,\" 0\"\n", {{"a", "b"}, {"1", " 0"}}, "blanks around unquoted fields only"},
      {"a, \n", {{"a", ""}}, "a blank field is empty"},
  };
  for (const Case& c : cases) {
    ReadOutcome got = ReadAll(c.text);
    EXPECT_EQ(got.error, "") << c.why;
    EXPECT_EQ(got.records, c.want) << c.why;
  }
}

TEST(CsvReaderTest, CommentsAreSkippedAndCountedOrData) {
  const std::string_view text = "# c\n#a,b\n#1,0\n";
  CsvReader skipping(text);
  std::vector<std::string_view> cells;
  EXPECT_FALSE(skipping.Next(&cells));
  EXPECT_EQ(skipping.error(), "");
  EXPECT_EQ(skipping.comment_lines(), 3);

  CsvReader reading(text, CsvReader::Comments::kData);
  ASSERT_TRUE(reading.Next(&cells));
  EXPECT_THAT(cells, ElementsAre("# c"));
  EXPECT_FALSE(reading.Next(&cells));
  EXPECT_THAT(reading.error(), HasSubstr("line 2: 2 fields, but the first record has 1"));
  EXPECT_EQ(reading.comment_lines(), 0);
}

TEST(CsvReaderTest, RecordsKnowTheLineTheyStartOn) {
  ReadOutcome got = ReadAll("# c\na,b\n\n\"1\n2\",0\n3,4\n");
  EXPECT_EQ(got.error, "");
  EXPECT_THAT(got.lines, ElementsAre(2, 4, 6));
}

TEST(CsvReaderTest, RejectsMalformedText) {
  using namespace std::string_literals;
  // The first record sets the number of fields for all later ones. Skipped lines still count
  // towards the line number, and a quote that is never closed is reported on the line where its
  // field opens.
  struct Case {
    std::string text;
    std::string_view want;
  } cases[] = {
      {"a,b\n1\n", "line 2: 1 fields, but the first record has 2"},
      {"a,b\n1,0\n\n# c\n1,0,1\n", "line 5: 3 fields, but the first record has 2"},
      {"a,b\n1,\"0\n1,0\n", "line 2: quoted field without a closing quote"},
      {"a,b\n1,0\"\n", "line 2: quote inside an unquoted field"},
      {"\"a\"b,c\n", "line 1: unexpected character after a closing quote"},
      {"\"a\" ,c\n", "line 1: unexpected character after a closing quote"},
      {"\"a\"\r,c\n", "line 1: unexpected character after a closing quote"},
      {"a,b\n1,0\n0,\0\n"s, "line 3: NUL byte"},
      {"\xFF\xFE"
       "a\0,\0b\0"s,
       "line 1: the text is UTF-16 (it starts with a UTF-16 byte order mark"},
      {"\xFE\xFF\0a"s, "iconv -f utf-16 -t utf-8 FILE"},
  };
  for (const Case& c : cases) {
    ReadOutcome got = ReadAll(c.text);
    EXPECT_THAT(got.error, HasSubstr(c.want)) << c.want;
  }
}

TEST(CsvReaderTest, ANulByteOutranksAnEarlierError) {
  using namespace std::string_literals;
  EXPECT_THAT(ReadAll("a,b\n1\n2,3\n\0\n"s).error, HasSubstr("line 4: NUL byte"));
}

// Records before an error may differ (read in blocks, those before a NUL byte come out
// before it is found); every reader of them drops them on the error.
TEST(CsvReaderTest, ReadingInBlocksChangesNothing) {
  for (const std::string& text : Texts()) {
    const ReadOutcome whole = ReadAll(text);
    // Blocks of one byte split every sequence of several bytes, such as CRLF, a doubled quote or a
    // byte order mark. The larger sizes move the splits to other places.
    for (size_t block_bytes : {1, 2, 3, 5, 8}) {
      const ReadOutcome blocks = ReadInBlocks(text, block_bytes);
      EXPECT_EQ(blocks.error, whole.error) << text << " in blocks of " << block_bytes;
      if (!whole.error.empty()) continue;
      EXPECT_EQ(blocks.records, whole.records) << text << " in blocks of " << block_bytes;
      EXPECT_EQ(blocks.lines, whole.lines) << text << " in blocks of " << block_bytes;
    }
  }
}

TEST(CsvReaderTest, StopsAfterAnError) {
  CsvReader reader("a,b\n1\n1,0\n");
  std::vector<std::string_view> cells;
  EXPECT_TRUE(reader.Next(&cells));
  EXPECT_FALSE(reader.Next(&cells));
  EXPECT_FALSE(reader.Next(&cells));
  EXPECT_THAT(reader.error(), HasSubstr("line 2"));
}

// The result counts bytes, not characters: the four characters of the second case take 5 bytes.
// For valid text it equals the size of the text; otherwise it is the offset of the first byte that
// does not belong.
TEST(ValidUtf8LengthTest, StopsAtTheFirstByteOutsideUtf8) {
  struct Case {
    std::string_view text;
    size_t want;
    std::string_view why;
  } cases[] = {
      {"plain", 5, "ASCII"},
      {"caf\xC3\xA9", 5, "two bytes"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", 8, "three and four bytes"},
      {"caf\xE9", 3, "Latin-1"},
      {"caf\xE9s", 3, "Latin-1 before ASCII"},
      {"\xC3", 0, "a cut sequence"},
      {"\xC0\xAF", 0, "an overlong form"},
      {"\xED\xA0\x80", 0, "a surrogate"},
      {"\xF4\x90\x80\x80", 0, "above U+10FFFF"},
      {"a\x80", 1, "a continuation byte alone"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8Length(c.text), c.want) << c.why;
}

TEST(UnescapeCellTest, DoubledQuotesBecomeOne) {
  EXPECT_EQ(UnescapeCell("b\"\"q\"\""), "b\"q\"");
  EXPECT_EQ(UnescapeCell("plain"), "plain");
  // Quotes are taken in pairs from left to right, so four of them become two and not one.
  EXPECT_EQ(UnescapeCell("\"\"\"\""), "\"\"");
}

TEST(QuoteExcerptTest, ShortOneLineText) {
  // The line end is escaped, so an excerpt cannot break a message into two lines.
  EXPECT_EQ(QuoteExcerpt("a\nb"), "\"a\\nb\"");
  std::string huge(1 << 20, 'x');
  std::string got = QuoteExcerpt(huge);
  // A text of about a million bytes must be cut to a short piece, and the dots at its end show
  // that something was left out.
  EXPECT_LT(got.size(), 64u);
  EXPECT_THAT(got, ::testing::EndsWith("..."));
}

}  // namespace
}  // namespace data
