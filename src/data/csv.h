// CsvReader splits CSV text that is held in memory into records, one record per call,
// without copying: every cell is a view into the text.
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
// (UnescapeCell gives the value). Errors are one line, starting with the line number.
//
// Not thread-safe; the text must outlive the reader and the cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/result.h"

namespace data {

class CsvReader {
 public:
  // Raw tables hold values such as ticket numbers "#101" in their first column, so only
  // the reader of 0/1 tables, where such a line could be no record, skips comments.
  enum class Comments { kSkip, kData };

  explicit CsvReader(std::string_view text, Comments comments = Comments::kSkip);

  // Reads the next record into *cells (cleared first). Returns false at the end of the text
  // and on an error; error() tells them apart.
  bool Next(std::vector<std::string_view>* cells);

  // Empty unless the reader stopped on an error.
  const std::string& error() const { return error_; }

  // The line, counted from 1, on which the record last returned starts.
  int64_t line() const { return record_line_; }

  // The comment lines skipped so far.
  int64_t comment_lines() const { return comment_lines_; }

 private:
  void SkipCommentsAndEmptyLines();
  // Reads the quoted field that starts at pos_ into *cell; false on an error.
  bool ReadQuotedField(std::string_view* cell);
  // The length of the line end at pos: 1 for \n, 2 for \r\n, 1 for a \r that ends the text,
  // and 0 when there is none.
  size_t LineEndAt(size_t pos) const;
  // True when pos_ is at a line end, which it then passes.
  bool TakeLineEnd();
  bool Fail(int64_t line, std::string_view what);

  std::string_view text_;
  Comments comments_;
  size_t pos_ = 0;
  int64_t line_ = 1;
  int64_t record_line_ = 0;
  size_t num_fields_ = 0;  // of the first record; 0 before it
  int64_t comment_lines_ = 0;
  std::string error_;
};

// True when the cell, read from text by a CsvReader, was a quoted field (the byte before
// it is then its opening quote; an unquoted field follows a comma or a line end).
bool IsQuotedCell(std::string_view text, std::string_view cell);

// The length of the longest start of text that is valid UTF-8 (text.size() when all is).
size_t ValidUtf8Length(std::string_view text);

// The value of a cell: doubled quotes turned into single ones.
std::string UnescapeCell(std::string_view cell);

// The text in double quotes with escapes, cut to its first few dozen bytes: for naming a
// value or a column in a one-line error message, whatever the input holds.
std::string QuoteExcerpt(std::string_view text);

// "Invalid CSV: " and what is wrong: every loading error about the table's content.
Error InvalidCsv(std::string_view what);

// The invalid-CSV error of one cell: "Invalid CSV: line L, column "C": what".
Error BadCell(int64_t line, std::string_view column, std::string_view what);
// The same with the row named by where ("line 12", "row 11").
Error BadCellAt(std::string_view where, std::string_view column, std::string_view what);

}  // namespace data
