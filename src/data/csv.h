// CsvReader splits CSV text that is held in memory into records, one record per call,
// without copying: every cell is a view into the text.
//
// Dialect:
// - fields are separated by commas; lines end in \n or \r\n (a \r alone ends only the text);
// - blanks (spaces and tabs) around an unquoted field are dropped;
// - a field that starts with a double quote is quoted as in RFC 4180: it ends at the next
//   lone quote, may span lines, and "" inside it stands for one quote; any other quote in a
//   field is an error, and so is anything but a comma or a line end after a closing quote;
// - a line that starts with # outside a quoted field is a comment, and an empty line is
//   skipped; both may appear anywhere, also before the first record;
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/result.h"

namespace data {

class CsvReader {
 public:
  explicit CsvReader(std::string_view text);

  // Reads the next record into *cells (cleared first). Returns false at the end of the text
  // and on an error; error() tells them apart.
  bool Next(std::vector<std::string_view>* cells);

  // Empty unless the reader stopped on an error.
  const std::string& error() const { return error_; }

  // The line, counted from 1, on which the record last returned starts.
  int64_t line() const { return record_line_; }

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
  size_t pos_ = 0;
  int64_t line_ = 1;
  int64_t record_line_ = 0;
  size_t num_fields_ = 0;  // of the first record; 0 before it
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

// The invalid-CSV error of the first name that the header holds twice, naming both
// columns; none when all names differ. Columns are found by name in a model, so two of
// one name cannot both be read.
std::optional<Error> RepeatedName(const std::vector<std::string>& names);

// The invalid-CSV error of one cell: "Invalid CSV: line L, column "C": what".
Error BadCell(int64_t line, std::string_view column, std::string_view what);

}  // namespace data
