#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace base {

namespace {

// The texts every number form shares for values without digits.
bool NonFiniteText(double v, std::string* out) {
  if (std::isnan(v)) {
    *out = "NaN";
  } else if (std::isinf(v)) {
    *out = v > 0 ? "+Inf" : "-Inf";
  } else {
    return false;
  }
  return true;
}

constexpr uint64_t kMicrosecond = 1000;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;

// Prepends the fraction v / 10^prec to *text as ".ddd" without trailing zeros (nothing when
// the fraction is 0) and returns the integer part v / 10^prec.
uint64_t PrependFraction(uint64_t v, int prec, std::string* text) {
  std::string digits;
  bool significant = false;
  for (int k = 0; k < prec; ++k) {
    int digit = static_cast<int>(v % 10);
    significant = significant || digit != 0;
    if (significant) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (significant) text->insert(0, "." + digits);
  return v;
}

void PrependInt(uint64_t v, std::string* text) { text->insert(0, std::to_string(v)); }

// Reads the leading decimal digits of *s into *x; false on overflow past 2^63.
bool LeadingInt(std::string_view* s, uint64_t* x) {
  size_t i = 0;
  *x = 0;
  for (; i < s->size() && (*s)[i] >= '0' && (*s)[i] <= '9'; ++i) {
    if (*x > (uint64_t{1} << 63) / 10) return false;
    *x = *x * 10 + static_cast<uint64_t>((*s)[i] - '0');
    if (*x > (uint64_t{1} << 63)) return false;
  }
  s->remove_prefix(i);
  return true;
}

// Reads the leading decimal digits of *s as the fraction *x / *scale; digits past what an
// int64 holds are consumed and ignored.
void LeadingFraction(std::string_view* s, uint64_t* x, double* scale) {
  size_t i = 0;
  *x = 0;
  *scale = 1;
  bool overflow = false;
  for (; i < s->size() && (*s)[i] >= '0' && (*s)[i] <= '9'; ++i) {
    if (overflow) continue;
    if (*x > (std::numeric_limits<int64_t>::max()) / 10) {
      overflow = true;
      continue;
    }
    uint64_t y = *x * 10 + static_cast<uint64_t>((*s)[i] - '0');
    if (y > (uint64_t{1} << 63)) {
      overflow = true;
      continue;
    }
    *x = y;
    *scale *= 10;
  }
  s->remove_prefix(i);
}

bool UnitNanos(std::string_view unit, uint64_t* nanos) {
  static constexpr struct {
    std::string_view name;
    uint64_t nanos;
  } kUnits[] = {
      {"ns", 1},
      {"us", kMicrosecond},
      {"\u00b5s", kMicrosecond},
      {"\u03bcs", kMicrosecond},
      {"ms", kMillisecond},
      {"s", kSecond},
      {"m", kMinute},
      {"h", kHour},
  };
  for (const auto& u : kUnits) {
    if (u.name == unit) {
      *nanos = u.nanos;
      return true;
    }
  }
  return false;
}

bool IsDigitOrPoint(char c) { return c == '.' || (c >= '0' && c <= '9'); }

// Parses one "<int>[.<frac>]<unit>" component from the front of *s into nanoseconds.
bool ParseDurationPart(std::string_view* s, uint64_t* nanos) {
  if (!IsDigitOrPoint(s->front())) return false;
  size_t before = s->size();
  uint64_t whole;
  if (!LeadingInt(s, &whole)) return false;
  bool pre = s->size() != before;
  uint64_t frac = 0;
  double scale = 1;
  bool post = false;
  if (!s->empty() && s->front() == '.') {
    s->remove_prefix(1);
    before = s->size();
    LeadingFraction(s, &frac, &scale);
    post = s->size() != before;
  }
  if (!pre && !post) return false;
  size_t unit_len = 0;
  while (unit_len < s->size() && !IsDigitOrPoint((*s)[unit_len])) ++unit_len;
  uint64_t unit;
  if (unit_len == 0 || !UnitNanos(s->substr(0, unit_len), &unit)) return false;
  s->remove_prefix(unit_len);
  if (whole > (uint64_t{1} << 63) / unit) return false;
  whole *= unit;
  if (frac > 0) {
    whole += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
    if (whole > (uint64_t{1} << 63)) return false;
  }
  *nanos = whole;
  return true;
}

// Decodes one UTF-8 sequence at the front of s. Returns its length and sets *rune, or
// returns 0 when the first byte does not start a valid (shortest-form, non-surrogate,
// at most U+10FFFF) sequence.
size_t DecodeRune(std::string_view s, char32_t* rune) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  }
  size_t len;
  char32_t r;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, r = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, r = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (size_t i = 1; i < len; ++i) {
    if (!cont(i)) return 0;
    r = (r << 6) | (byte(i) & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return 0;
  *rune = r;
  return len;
}

// Whether a decoded rune is shown as itself inside quotes. Control characters, separators
// other than the ASCII blank, common invisible format characters, private-use code points
// and noncharacters are escaped instead.
bool IsPrintableRune(char32_t r) {
  if (r < 0x20 || r == 0x7F || (r >= 0x80 && r <= 0xA0)) return false;
  static constexpr struct {
    char32_t lo, hi;
  } kHidden[] = {
      {0x00AD, 0x00AD}, {0x0600, 0x0605},    {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
      {0x1680, 0x1680}, {0x180E, 0x180E},    {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064},
      {0x2066, 0x206F}, {0x3000, 0x3000},    {0xE000, 0xF8FF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
      {0xFFFE, 0xFFFF}, {0xF0000, 0x10FFFF},
  };
  for (const auto& range : kHidden) {
    if (r >= range.lo && r <= range.hi) return false;
  }
  return true;
}

void AppendEscapedRune(char32_t r, std::string* out) {
  switch (r) {
    case '\a':
      *out += "\\a";
      return;
    case '\b':
      *out += "\\b";
      return;
    case '\f':
      *out += "\\f";
      return;
    case '\n':
      *out += "\\n";
      return;
    case '\r':
      *out += "\\r";
      return;
    case '\t':
      *out += "\\t";
      return;
    case '\v':
      *out += "\\v";
      return;
    default:
      break;
  }
  if (r < 0x20 || r == 0x7F) {
    *out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    *out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    *out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
  }
}

}  // namespace

std::string FourDecimal(double v) {
  std::string text;
  if (NonFiniteText(v, &text)) return text;
  text = fmt::format("{:.6f}", v);
  text.resize(text.size() - 2);  // cut, not round, to four digits after the point
  size_t end = text.find_last_not_of('0');
  if (text[end] == '.') --end;
  text.resize(end + 1);
  return text;
}

std::string CsvField(std::string_view text) {
  const bool plain =
      text.find_first_of(",\"\r\n") == std::string_view::npos &&
      (text.empty() || (text.front() != ' ' && text.front() != '#' && text.back() != ' '));
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string ShortestNumber(double v) {
  std::string text;
  if (NonFiniteText(v, &text)) return text;
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general);
  return std::string(buf, result.ptr);
}

std::string DurationText(std::chrono::nanoseconds d) {
  int64_t count = d.count();
  bool negative = count < 0;
  // Negating through unsigned arithmetic keeps the most negative count representable.
  uint64_t u = negative ? uint64_t{0} - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  std::string text = "s";
  if (u == 0) return "0s";
  if (u < kSecond) {
    int prec;
    if (u < kMicrosecond) {
      prec = 0;
      text.insert(0, "n");
    } else if (u < kMillisecond) {
      prec = 3;
      text.insert(0, "\u00b5");
    } else {
      prec = 6;
      text.insert(0, "m");
    }
    PrependInt(PrependFraction(u, prec, &text), &text);
  } else {
    u = PrependFraction(u, 9, &text);
    PrependInt(u % 60, &text);
    u /= 60;
    if (u > 0) {
      text.insert(0, "m");
      PrependInt(u % 60, &text);
      u /= 60;
      if (u > 0) {
        text.insert(0, "h");
        PrependInt(u, &text);
      }
    }
  }
  if (negative) text.insert(0, "-");
  return text;
}

bool ParseDuration(std::string_view text, std::chrono::nanoseconds* d) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text == "0") {
    *d = std::chrono::nanoseconds(0);
    return true;
  }
  if (text.empty()) return false;
  uint64_t total = 0;
  while (!text.empty()) {
    uint64_t part;
    if (!ParseDurationPart(&text, &part)) return false;
    total += part;
    if (total > (uint64_t{1} << 63)) return false;
  }
  if (!negative && total > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return false;
  }
  // total <= 2^63 here, so the negation fits even for the most negative duration.
  int64_t count =
      negative ? static_cast<int64_t>(uint64_t{0} - total) : static_cast<int64_t>(total);
  *d = std::chrono::nanoseconds(count);
  return true;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    char32_t rune;
    size_t len = DecodeRune(text, &rune);
    if (len == 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text.front()));
      len = 1;
    } else if (rune == '"' || rune == '\\') {
      out += '\\';
      out += static_cast<char>(rune);
    } else if (IsPrintableRune(rune)) {
      out.append(text.substr(0, len));
    } else {
      AppendEscapedRune(rune, &out);
    }
    text.remove_prefix(len);
  }
  out += '"';
  return out;
}

int EditDistance(std::string_view a, std::string_view b) {
  // One row of the dynamic programme at a time: row[j] is the distance from the prefix of a
  // read so far to the first j characters of b.
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string BracketedIds(std::span<const int> ids) {
  return fmt::format("[{}]", fmt::join(ids, " "));
}

}  // namespace base
