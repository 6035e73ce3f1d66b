// CsvReader splits CSV text into records, one record per call, without copying: every cell
// is a view into the text. The text is held in memory or read through a TextInput a block at
// a time; a record that a block cuts is read again once the next block is in, so messages and
// line numbers do not depend on where the blocks end.
//
// Dialect:
// - fields are separated by commas; lines end in \n or \r\n (a \r alone ends only the text);
// - blanks (spaces and tabs) around an unquoted field are dropped;
// - a field that starts with a double quote is quoted as in RFC 4180: it ends at the next
//   lone quote, may span lines, and "" inside it stands for one quote; any other quote in a
//   field is an error, and so is anything but a comma or a line end after a closing quote;
// - an empty line is skipped, and so is a line that starts with # outside a quoted field
//   (a comment) when the reader skips comments; both may appear anywhere, also before the
//   first record;
// - every record must have as many fields as the first one;
// - a NUL byte anywhere makes the whole text invalid (it is not CSV text but binary data);
// - a UTF-8 byte order mark at the start is dropped (spreadsheets write one), and a UTF-16
//   one makes the text invalid, with the conversion to UTF-8 as the fix.
//
// A quoted cell is the text between its quotes with doubled quotes left as they are
// (UnescapeCell gives the value). Errors are one line, starting with the line number. A NUL
// byte or a failed read outranks every other error, wherever it is: after any other error
// the reader reads the rest of the input to look for them, and so must a caller that stops
// early for an error of its own (Drain).
//
// Not thread-safe. The text must outlive the reader; the cells of a record stay valid until
// the next call of Next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "data/text_input.h"

namespace data {

class CsvReader {
 public:
  // Raw tables hold values such as ticket numbers "#101" in their first column, so only
  // the reader of 0/1 tables, where such a line could be no record, skips comments.
  enum class Comments { kSkip, kData };

  explicit CsvReader(std::string_view text, Comments comments = Comments::kSkip);
  // Reads the input as it goes; the input must outlive the reader.
  explicit CsvReader(TextInput* input, Comments comments = Comments::kSkip);

  // Reads the next record into *cells (cleared first). Returns false at the end of the text
  // and on an error; error() tells them apart.
  bool Next(std::vector<std::string_view>* cells);

  // Empty unless the reader stopped on an error: a CSV error ("line 3: ...") or the text of
  // a failed read.
  const std::string& error() const { return error_; }
  // The error as a loading error: a failed read as it is, a CSV error as invalid CSV.
  // REQUIRES: !error().empty()
  absl::Status Failure() const;

  // For a caller that stops before the end on an error of its own: reads the rest of the
  // input, and returns false when a NUL byte or a failed read there outranks that error
  // (Failure() then says what).
  bool Drain();

  // True when the cell of the record last returned was a quoted field (the byte before it
  // is then its opening quote; an unquoted field follows a comma or a line end).
  bool IsQuoted(std::string_view cell) const {
    return cell.data() > text_.data() && cell.data()[-1] == '"';
  }

  // The line, counted from 1, on which the record last returned starts.
  int64_t line() const { return record_line_; }

  // The comment lines skipped so far.
  int64_t comment_lines() const { return comment_lines_; }

 private:
  void Start();
  // Consumes the text before pos_ and reads the next block; false when the input has ended
  // or the new block holds a NUL byte.
  bool ReadMore();
  // Looks for a NUL byte among the bytes read since the last look; the first one found
  // makes nul_error_.
  void LookForNul();
  // Looks at the bytes read since the last look; false, once the reader has settled its
  // error, when a NUL byte is there or the last read failed.
  bool InputIsText();
  // Ends the reading with error, unless a failed read or (when nulOutranks) a NUL byte in
  // the rest of the input outranks it (an empty error: only those). Returns false.
  bool Settle(std::string error, bool nul_outranks = true);
  // The text the records are read from: the window up to its last line end while more
  // input follows (a record never ends inside it then), the whole window at the end.
  void SetText();
  // How reading a record or a field ended: whole, cut by the end of the lines read so far
  // (more input follows), or on an error.
  enum class Scan { kRecord, kCut, kError };
  Scan ReadRecord(std::vector<std::string_view>* cells);
  void SkipCommentsAndEmptyLines();
  // Reads the quoted field that starts at pos_ into *cell.
  Scan ReadQuotedField(std::string_view* cell);
  // The length of the line end at pos: 1 for \n, 2 for \r\n, 1 for a \r that ends the text,
  // and 0 when there is none.
  size_t LineEndAt(size_t pos) const;
  // True when pos_ is at a line end, which it then passes.
  bool TakeLineEnd();
  bool Fail(int64_t line, std::string_view what);

  std::unique_ptr<TextInput> own_input_;  // over text in memory
  TextInput* input_;
  std::string_view text_;
  Comments comments_;
  size_t pos_ = 0;            // in text_
  size_t checked_ = 0;        // the bytes of the window looked at for NUL
  int64_t checked_line_ = 1;  // the line of the first byte not looked at
  std::optional<std::string> nul_error_;
  int64_t line_ = 1;
  int64_t record_line_ = 0;
  size_t num_fields_ = 0;  // of the first record; 0 before it
  int64_t comment_lines_ = 0;
  std::string error_;
};

// The length of the longest start of text that is valid UTF-8 (text.size() when all is).
size_t ValidUtf8Length(std::string_view text);

// The value of a cell: doubled quotes turned into single ones.
std::string UnescapeCell(std::string_view cell);

// The text in double quotes with escapes, cut to its first few dozen bytes: for naming a
// value or a column in a one-line error message, whatever the input holds.
std::string QuoteExcerpt(std::string_view text);

// "Invalid CSV: " and what is wrong: every loading error about the table's content.
absl::Status InvalidCsv(std::string_view what);

// The invalid-CSV error of one cell: "Invalid CSV: line L, column "C": what".
absl::Status BadCell(int64_t line, std::string_view column, std::string_view what);
// The same with the row named by where ("line 12", "row 11").
absl::Status BadCellAt(std::string_view where, std::string_view column, std::string_view what);

}  // namespace data
