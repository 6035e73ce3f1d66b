#include "data/csv.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/text.h"

namespace data {

namespace {

// Bytes that end or break an unquoted field.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {',', '\n', '\r', '"'}) stops[c] = true;
  return stops;
}();

constexpr size_t kExcerptBytes = 40;

}  // namespace

CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
    size_t at = static_cast<const char*>(nul) - text.data();
    Fail(1 + std::count(text.begin(), text.begin() + at, '\n'),
         "NUL byte: the input is binary data, not CSV text");
  }
}

bool CsvReader::Fail(int64_t line, std::string_view what) {
  error_ = "line " + std::to_string(line) + ": " + std::string(what);
  pos_ = text_.size();
  return false;
}

size_t CsvReader::LineEndAt(size_t pos) const {
  if (pos >= text_.size()) return 0;
  if (text_[pos] == '\n') return 1;
  if (text_[pos] != '\r') return 0;
  // "\r\n", or a carriage return that ends the text
  if (pos + 1 == text_.size()) return 1;
  return text_[pos + 1] == '\n' ? 2 : 0;
}

bool CsvReader::TakeLineEnd() {
  size_t length = LineEndAt(pos_);
  if (length == 0) return false;
  pos_ += length;
  ++line_;
  return true;
}

void CsvReader::SkipCommentsAndEmptyLines() {
  while (pos_ < text_.size()) {
    if (text_[pos_] == '#') {
      size_t end = text_.find('\n', pos_);
      pos_ = end == std::string_view::npos ? text_.size() : end;
      if (!TakeLineEnd()) return;  // a comment on the last line
    } else if (!TakeLineEnd()) {
      return;
    }
  }
}

bool CsvReader::ReadQuotedField(std::string_view* cell) {
  const int64_t startLine = line_;
  const size_t start = ++pos_;
  for (;;) {
    size_t quote = text_.find('"', pos_);
    if (quote == std::string_view::npos) {
      return Fail(startLine, "quoted field without a closing quote");
    }
    line_ += std::count(text_.begin() + pos_, text_.begin() + quote, '\n');
    pos_ = quote + 1;
    if (pos_ < text_.size() && text_[pos_] == '"') {  // a doubled quote
      ++pos_;
      continue;
    }
    *cell = text_.substr(start, quote - start);
    bool fieldEnds = pos_ == text_.size() || text_[pos_] == ',' || LineEndAt(pos_) > 0;
    return fieldEnds || Fail(line_, "unexpected character after a closing quote");
  }
}

bool CsvReader::Next(std::vector<std::string_view>* cells) {
  cells->clear();
  SkipCommentsAndEmptyLines();
  if (pos_ == text_.size()) return false;
  record_line_ = line_;
  // The scan works on local pointers: stores into *cells could otherwise alias pos_.
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  const char* p = begin + pos_;
  for (;;) {
    if (p < end && *p == '"') {
      pos_ = p - begin;
      std::string_view cell;
      if (!ReadQuotedField(&cell)) return false;
      cells->push_back(cell);
      p = begin + pos_;
    } else {
      const char* start = p;
      for (;;) {
        while (p < end && !kStops[static_cast<unsigned char>(*p)]) ++p;
        if (p == end || *p != '\r' || LineEndAt(p - begin) > 0) break;
        ++p;  // a lone carriage return is part of the field
      }
      cells->emplace_back(start, p - start);
    }
    if (p == end) break;
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p == '"') return Fail(line_, "quote inside an unquoted field");
    p += LineEndAt(p - begin);
    ++line_;
    break;
  }
  pos_ = p - begin;
  if (num_fields_ == 0) num_fields_ = cells->size();
  if (cells->size() != num_fields_) {
    return Fail(record_line_, std::to_string(cells->size()) + " fields, but the first record has " +
                                  std::to_string(num_fields_));
  }
  return true;
}

bool IsQuotedCell(std::string_view text, std::string_view cell) {
  return cell.data() > text.data() && cell.data()[-1] == '"';
}

std::string UnescapeCell(std::string_view cell) {
  std::string value;
  value.reserve(cell.size());
  for (size_t i = 0; i < cell.size(); ++i) {
    value.push_back(cell[i]);
    if (cell[i] == '"' && i + 1 < cell.size() && cell[i + 1] == '"') ++i;
  }
  return value;
}

Error InvalidCsv(std::string_view what) { return Error{"Invalid CSV: " + std::string(what)}; }

Error BadCell(int64_t line, std::string_view column, std::string_view what) {
  return InvalidCsv("line " + std::to_string(line) + ", column " + QuoteExcerpt(column) + ": " +
                    std::string(what));
}

std::string QuoteExcerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return base::Quote(text);
  return base::Quote(text.substr(0, kExcerptBytes)) + "...";
}

}  // namespace data
