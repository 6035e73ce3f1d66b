#include "data/csv.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/text.h"
#include "data/cells.h"
#include "data/load_error.h"

namespace data {

namespace {

// Bytes that end or break an unquoted field.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {',', '\n', '\r', '"'}) stops[c] = true;
  return stops;
}();

constexpr size_t kExcerptBytes = 40;

std::string LineError(int64_t line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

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

CsvReader::CsvReader(std::string_view text, Comments comments)
    : own_input_(std::make_unique<TextInput>(text)), input_(own_input_.get()), comments_(comments) {
  Start();
}

CsvReader::CsvReader(TextInput* input, Comments comments) : input_(input), comments_(comments) {
  Start();
}

void CsvReader::Start() {
  // The byte order marks are read whole, however the input comes in.
  while (input_->window().size() < kUtf8ByteOrderMark.size() && input_->ReadMore()) {
  }
  const std::string_view start = input_->window();
  if (StartsWithUtf16ByteOrderMark(start)) {
    // UTF-16 text is full of NUL bytes; what it is tells more.
    Settle(LineError(1,
                     "the text is UTF-16 (it starts with a UTF-16 byte order mark); convert it "
                     "to UTF-8, for example with iconv -f utf-16 -t utf-8 FILE"),
           /*nulOutranks=*/false);
    return;
  }
  if (start.starts_with(kUtf8ByteOrderMark)) pos_ = kUtf8ByteOrderMark.size();
  if (InputIsText()) SetText();
}

void CsvReader::LookForNul() {
  const std::string_view window = input_->window();
  const std::string_view fresh = window.substr(checked_);
  checked_ = window.size();
  if (nul_error_) return;  // the first one is the one reported
  const void* nul = std::memchr(fresh.data(), '\0', fresh.size());
  const size_t up_to = nul ? static_cast<const char*>(nul) - fresh.data() : fresh.size();
  checked_line_ += std::count(fresh.begin(), fresh.begin() + up_to, '\n');
  if (nul) nul_error_ = LineError(checked_line_, "NUL byte: the input is binary data, not CSV text");
}

bool CsvReader::InputIsText() {
  LookForNul();
  return (!nul_error_ && input_->status().ok()) || Settle("");
}

void CsvReader::SetText() {
  text_ = input_->window();
  if (input_->at_end()) return;
  const size_t last_line_end = text_.rfind('\n');
  text_ = text_.substr(0, last_line_end == std::string_view::npos ? 0 : last_line_end + 1);
}

bool CsvReader::ReadMore() {
  input_->Consume(pos_);
  checked_ -= pos_;
  pos_ = 0;
  const bool more = input_->ReadMore();
  if (!InputIsText()) return false;
  SetText();
  return more;
}

bool CsvReader::Settle(std::string error, bool nul_outranks) {
  // The rest is held, not dropped, as a whole text would be: an endless input runs out of
  // memory here as it would there, rather than being read for ever.
  for (;;) {
    LookForNul();
    if (!input_->ReadMore()) break;
  }
  if (!input_->status().ok()) {
    error_ = std::string(input_->status().message());
  } else {
    error_ = nul_error_ && nul_outranks ? *nul_error_ : std::move(error);
  }
  text_ = {};
  pos_ = 0;
  return false;
}

absl::Status CsvReader::Failure() const {
  if (!input_->status().ok()) return input_->status();
  return InvalidCsv(error_);
}

bool CsvReader::Drain() {
  if (!error_.empty()) return false;
  Settle("");
  return error_.empty();
}

bool CsvReader::Fail(int64_t line, std::string_view what) {
  return Settle(LineError(line, what));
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

CsvReader::Scan CsvReader::ReadQuotedField(std::string_view* cell) {
  const int64_t start_line = line_;
  const size_t start = ++pos_;
  for (;;) {
    size_t quote = text_.find('"', pos_);
    if (quote == std::string_view::npos) {
      // A field that goes on past the lines read so far closes, if at all, further on.
      if (!input_->at_end()) return Scan::kCut;
      Fail(start_line, "quoted field without a closing quote");
      return Scan::kError;
    }
    line_ += std::count(text_.begin() + pos_, text_.begin() + quote, '\n');
    pos_ = quote + 1;
    if (pos_ < text_.size() && text_[pos_] == '"') {  // a doubled quote
      ++pos_;
      continue;
    }
    *cell = text_.substr(start, quote - start);
    bool field_ends = pos_ == text_.size() || text_[pos_] == ',' || LineEndAt(pos_) > 0;
    if (field_ends) return Scan::kRecord;
    Fail(line_, "unexpected character after a closing quote");
    return Scan::kError;
  }
}

bool CsvReader::Next(std::vector<std::string_view>* cells) {
  while (error_.empty()) {
    cells->clear();
    SkipCommentsAndEmptyLines();
    if (pos_ < text_.size()) {
      const size_t start = pos_;
      const Scan scan = ReadRecord(cells);
      if (scan != Scan::kCut) return scan == Scan::kRecord;
      // Read again, whole, once the next block is in.
      pos_ = start;
      line_ = record_line_;
    } else if (input_->at_end()) {
      return false;
    }
    ReadMore();
  }
  return false;
}

CsvReader::Scan CsvReader::ReadRecord(std::vector<std::string_view>* cells) {
  record_line_ = line_;
  // The scan works on local pointers: stores into *cells could otherwise alias pos_.
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  const char* p = begin + pos_;
  for (;;) {
    if (p < end && *p == '"') {
      pos_ = p - begin;
      std::string_view cell;
      if (const Scan scan = ReadQuotedField(&cell); scan != Scan::kRecord) return scan;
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
    if (*p == '"') {
      Fail(line_, "quote inside an unquoted field");
      return Scan::kError;
    }
    p += LineEndAt(p - begin);
    ++line_;
    break;
  }
  pos_ = p - begin;
  if (num_fields_ == 0) num_fields_ = cells->size();
  if (cells->size() != num_fields_) {
    Fail(record_line_, std::to_string(cells->size()) + " fields, but the first record has " +
                           std::to_string(num_fields_));
    return Scan::kError;
  }
  return Scan::kRecord;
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

absl::Status InvalidCsv(std::string_view what) {
  return LoadError("Invalid CSV: " + std::string(what));
}

absl::Status BadCell(int64_t line, std::string_view column, std::string_view what) {
  return BadCellAt("line " + std::to_string(line), column, what);
}

absl::Status BadCellAt(std::string_view where, std::string_view column, std::string_view what) {
  return InvalidCsv(std::string(where) + ", column " + QuoteExcerpt(column) + ": " +
                    std::string(what));
}

std::string QuoteExcerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return base::Quote(text);
  return base::Quote(text.substr(0, kExcerptBytes)) + "...";
}

}  // namespace data
