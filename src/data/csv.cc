#include "data/csv.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/text.h"
#include "data/cells.h"

namespace data {

namespace {

// Bytes that end or break an unquoted field.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {',', '\n', '\r', '"'}) stops[c] = true;
  return stops;
}();

constexpr size_t kExcerptBytes = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool StartsWithUtf16ByteOrderMark(std::string_view text) {
  return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
}

// The length of the UTF-8 sequence that starts text, 0 when it does not start with one.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The lead byte gives the length and the range of the second byte, which rules out
  // overlong forms, surrogates and code points above U+10FFFF.
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

CsvReader::CsvReader(std::string_view text, Comments comments) : text_(text), comments_(comments) {
  if (text.starts_with(kUtf8ByteOrderMark)) pos_ = kUtf8ByteOrderMark.size();
  if (StartsWithUtf16ByteOrderMark(text)) {
    Fail(1,
         "the text is UTF-16 (it starts with a UTF-16 byte order mark); convert it to UTF-8, "
         "for example with iconv -f utf-16 -t utf-8 FILE");
  } else if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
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
    if (text_[pos_] == '#' && comments_ == Comments::kSkip) {
      ++comment_lines_;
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
      std::string_view cell(start, p - start);
      // Blanks around an unquoted cell are no part of it ("39, State-gov, ...").
      if (!cell.empty() && (IsBlank(cell.front()) || IsBlank(cell.back()))) cell = TrimBlanks(cell);
      cells->push_back(cell);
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

size_t ValidUtf8Length(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = Utf8SequenceLength(text.substr(at));
    if (length == 0) break;
    at += length;
  }
  return at;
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
  return BadCellAt("line " + std::to_string(line), column, what);
}

Error BadCellAt(std::string_view where, std::string_view column, std::string_view what) {
  return InvalidCsv(std::string(where) + ", column " + QuoteExcerpt(column) + ": " +
                    std::string(what));
}

std::string QuoteExcerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return base::Quote(text);
  return base::Quote(text.substr(0, kExcerptBytes)) + "...";
}

}  // namespace data
