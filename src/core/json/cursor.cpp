/*
 * Reads JSON text from front to back on request, without building a tree. The caller asks for the
 * type of the next value and then calls the matching reader; for containers it loops on the `more`
 * flag, reading an item, or a key, colon and value, before asking for what follows. All readers
 * share one position, a nesting depth and a buffer for decoded strings. A reader that returns
 * false has stored an error with its place, and the cursor doesn't go back to where that reader
 * began.
 */
#include "core/json/cursor.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/ascii.h"
#include "core/unicode.h"

namespace velmora::json {
namespace {}  // namespace

Cursor::Cursor(std::string_view text, std::uint32_t max_depth)
    : text_(text), max_depth_(max_depth) {}

void Cursor::skip_white_space() {
  while (!at_end()) {
    char c = peek();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

// Faults are placed like this: "here" is after the bytes consumed so far, "peek" is after the
// byte being looked at (the end, at the end).
bool Cursor::fail_at(std::string message, std::size_t index) {
  std::uint32_t line = 1, column = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  error_ = Error{std::move(message), line, column};
  return false;
}

bool Cursor::fail_at_peek(std::string message) {
  return fail_at(std::move(message), std::min(pos_ + 1, text_.size()));
}

// Judges by the first byte alone and consumes only white space, so a misspelt word such as "nul"
// is found by the reader that follows.
bool Cursor::next_type(Type& type) {
  skip_white_space();
  if (at_end()) return fail_at_peek("EOF while parsing a value");
  switch (peek()) {
    case 'n':
      type = Type::null;
      return true;
    case 't':
    case 'f':
      type = Type::boolean;
      return true;
    case '"':
      type = Type::string;
      return true;
    case '[':
      type = Type::array;
      return true;
    case '{':
      type = Type::object;
      return true;
    default:
      if (peek() == '-' || is_ascii_digit(peek())) {
        type = Type::number;
        return true;
      }
      return fail_at_peek("expected value");
  }
}

bool Cursor::read_null() {
  return parse_word("null");
}

// Relies on next_type() having found a boolean: anything but "t" is read as "false", and the first
// byte isn't compared again.
bool Cursor::read_bool(bool& out) {
  out = peek() == 't';
  return parse_word(out ? "true" : "false");
}

bool Cursor::read_string(std::string_view& out) {
  // Steps over the opening quote unchecked; next_type() has seen it.
  ++pos_;
  return parse_string(out);
}

// An empty container is closed right here, so with `more` false the caller must not go on to
// after_item() or after_member(). Otherwise the position is at the first item or key, and the
// depth stays raised until the closing bracket is read.
bool Cursor::open(bool& more, char close, std::string_view eof_message) {
  // Bounds the nesting, and with it the recursion of a caller that reads nested values
  // recursively: with a limit of 1 and one container open, a second is refused.
  if (depth_ + 1 > max_depth_) return fail_at_peek("recursion limit exceeded");
  ++pos_;
  ++depth_;
  skip_white_space();
  if (at_end()) return fail_at_peek(std::string(eof_message));
  more = peek() != close;
  if (!more) {
    ++pos_;
    --depth_;
  }
  return true;
}

bool Cursor::begin_array(bool& more) {
  return open(more, ']', "EOF while parsing a list");
}

bool Cursor::after_item(bool& more) {
  skip_white_space();
  if (at_end()) return fail_at_peek("EOF while parsing a list");
  char c = peek();
  if (c == ']') {
    ++pos_;
    --depth_;
    more = false;
    return true;
  }
  if (c != ',') return fail_at_peek("expected `,` or `]`");
  ++pos_;
  skip_white_space();
  // Text ending after the comma passes here and is reported by next_type(), when the caller asks
  // for the next item.
  if (!at_end() && peek() == ']') return fail_at_peek("trailing comma");
  more = true;
  return true;
}

bool Cursor::begin_object(bool& more) {
  return open(more, '}', "EOF while parsing an object");
}

// The key may be a view of `unescaped_`, which the next string with escapes overwrites, so it has
// to be used or copied before the value is read.
bool Cursor::read_key(std::string_view& key) {
  if (peek() != '"') return fail_at_peek("key must be a string");
  ++pos_;
  return parse_string(key);
}

bool Cursor::read_colon() {
  skip_white_space();
  if (at_end()) return fail_at_peek("EOF while parsing an object");
  if (peek() != ':') return fail_at_peek("expected `:`");
  ++pos_;
  return true;
}

bool Cursor::after_member(bool& more) {
  skip_white_space();
  if (at_end()) return fail_at_peek("EOF while parsing an object");
  char c = peek();
  if (c == '}') {
    ++pos_;
    --depth_;
    more = false;
    return true;
  }
  if (c != ',') return fail_at_peek("expected `,` or `}`");
  ++pos_;
  skip_white_space();
  // read_key() looks at the current byte without testing for the end, so the end has to be caught
  // here.
  if (at_end()) return fail_at_peek("EOF while parsing a value");
  if (peek() == '}') return fail_at_peek("trailing comma");
  more = true;
  return true;
}

bool Cursor::fail_duplicate(std::string_view key) {
  return fail_here("duplicate field `" + std::string(key) + "`");
}

bool Cursor::finish() {
  skip_white_space();
  if (!at_end()) return fail_at_peek("trailing characters");
  return true;
}

// The first byte is skipped because the caller chose the word by it; the rest must match one by
// one. Nothing checks what follows the word: in "nullx" the "x" is left for the next call to
// refuse.
bool Cursor::parse_word(std::string_view word) {
  ++pos_;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (at_end()) return fail_here("EOF while parsing a value");
    if (text_[pos_++] != word[i]) return fail_here("expected ident");
  }
  return true;
}

// Refuses invalid UTF-8 in raw string bytes; `ascii` when the scan saw no byte above 0x7F in
// them, which then need no check.
bool Cursor::check_raw(std::size_t from, std::size_t to, bool ascii) {
  if (ascii) return true;
  std::string_view chunk = text_.substr(from, to - from);
  std::size_t valid = unicode::utf8_valid_up_to(chunk);
  // `valid` counts the good bytes, so one more places the fault just after the first bad byte.
  if (valid != chunk.size()) return fail_at("invalid unicode code point", from + valid + 1);
  return true;
}

// Moves the position to the next byte that ends a run of plain string bytes (a quote, a
// backslash, a control character) or to the end; clears `ascii` when it passes a byte above
// 0x7F. Eight bytes at a time: strings are most of a stored record.
void Cursor::skip_plain_string_bytes(bool& ascii) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  // Flags each zero byte in its top bit: 0 - 1 borrows and sets that bit, and ~x keeps it only
  // where the byte's own top bit was clear. A quote becomes zero after the XOR with 0x22 in each
  // byte, and a backslash likewise with its own value.
  auto zero_bytes = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  while (text_.size() - pos_ >= 8) {
    std::uint64_t word;
    // memcpy reads the word at any alignment, which a pointer cast may not.
    std::memcpy(&word, text_.data() + pos_, sizeof word);
    // The last term finds control characters: subtracting 0x20 sets the top bit of a byte below
    // it, and ~word drops the bytes that had the bit set already.
    const std::uint64_t stops = zero_bytes(word ^ (ones * '"')) | zero_bytes(word ^ (ones * '\\')) |
                                ((word - ones * 0x20) & ~word & highs);
    const std::uint64_t high = word & highs;
    if ((stops | high) == 0) {
      pos_ += 8;
      continue;
    }
    // The high byte may lie behind a stop in the same word; that costs a needless UTF-8 check but
    // never skips one that is needed.
    if (high != 0) ascii = false;
    if (stops == 0) {
      pos_ += 8;
      continue;
    }
    // The lowest flagged byte is a true stop; flags above it may be borrows.
    if constexpr (std::endian::native == std::endian::little) {
      // A flag sits in bit 7 of its byte, so a stop in the third byte has 23 zero bits below it
      // and 23 / 8 = 2 bytes are passed.
      pos_ += static_cast<std::size_t>(std::countr_zero(stops)) / 8;
      return;
    }
    // On other byte orders the lowest flag isn't the first byte, so the loop below finds the stop
    // within this word.
    break;
  }
  // Also handles the last bytes of the text, when fewer than eight are left.
  while (!at_end()) {
    auto c = static_cast<unsigned char>(peek());
    if (c == '"' || c == '\\' || c < 0x20) return;
    if (c >= 0x80) ascii = false;
    ++pos_;
  }
}

// Called after the opening quote; leaves the position after the closing one. A string without
// escapes is a view of the text itself; one with escapes is decoded into `unescaped_`.
bool Cursor::parse_string(std::string_view& out) {
  std::size_t chunk_start = pos_;
  bool ascii = true;
  skip_plain_string_bytes(ascii);
  if (!check_raw(chunk_start, pos_, ascii)) return false;
  // No escape was met, so nothing is copied; the view lasts as long as the text does.
  if (!at_end() && peek() == '"') {
    out = text_.substr(chunk_start, pos_ - chunk_start);
    ++pos_;
    return true;
  }
  // The run before the first escape starts the decoded copy, and assign() drops what an earlier
  // string left there.
  unescaped_.assign(text_.substr(chunk_start, pos_ - chunk_start));
  while (true) {
    if (at_end()) return fail_here("EOF while parsing a string");
    char c = text_[pos_++];
    if (c == '"') {
      out = unescaped_;
      return true;
    }
    // The scan stops only at a quote, a backslash, a control character or the end, so what is left
    // here is a control character.
    if (c != '\\') {
      return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (!parse_escape()) return false;
    // Every run between escapes is checked on its own, so a UTF-8 sequence split by an escape is
    // refused.
    chunk_start = pos_;
    ascii = true;
    skip_plain_string_bytes(ascii);
    if (!check_raw(chunk_start, pos_, ascii)) return false;
    unescaped_.append(text_.substr(chunk_start, pos_ - chunk_start));
  }
}

bool Cursor::parse_escape() {
  if (at_end()) return fail_here("EOF while parsing a string");
  switch (text_[pos_++]) {
    case '"':
      unescaped_ += '"';
      return true;
    case '\\':
      unescaped_ += '\\';
      return true;
    case '/':
      unescaped_ += '/';
      return true;
    case 'b':
      unescaped_ += '\b';
      return true;
    case 'f':
      unescaped_ += '\f';
      return true;
    case 'n':
      unescaped_ += '\n';
      return true;
    case 'r':
      unescaped_ += '\r';
      return true;
    case 't':
      unescaped_ += '\t';
      return true;
    case 'u':
      return parse_unicode_escape();
    default:
      return fail_here("invalid escape");
  }
}

// Takes exactly four digits of either case, the highest first: "00e9" gives 14 * 16 + 9 = 233.
bool Cursor::parse_hex4(std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fail_here("EOF while parsing a string");
    int digit = hex_digit_value(text_[pos_++]);
    if (digit < 0) return fail_here("invalid escape");
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool Cursor::parse_unicode_escape() {
  std::uint32_t unit = 0;
  if (!parse_hex4(unit)) return false;
  // The second half of a surrogate pair can't come first, and UTF-8 has no form for half a pair.
  if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
      if (at_end()) return fail_here("EOF while parsing a string");
      return fail_here("unexpected end of hex escape");
    }
    pos_ += 2;
    std::uint32_t low = 0;
    if (!parse_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  unicode::append_utf8(unescaped_, static_cast<char32_t>(unit));
  return true;
}

bool Cursor::read_number(Number& out) {
  std::size_t start = pos_;
  bool negative = peek() == '-';
  if (negative) ++pos_;
  if (at_end()) return fail_here("EOF while parsing a value");
  char first = text_[pos_++];
  // A zero stands alone before any point or exponent: "0.5" passes, "01" is refused.
  if (first == '0') {
    if (!at_end() && is_ascii_digit(peek())) return fail_at_peek("invalid number");
  } else if (is_ascii_digit(first)) {
    while (!at_end() && is_ascii_digit(peek()))
      ++pos_;
  } else {
    return fail_here("invalid number");
  }
  std::size_t integer_end = pos_;
  // Set by an exponent too, so "1e2" becomes the double 100 and not an integer.
  bool fraction = false;
  if (!at_end() && peek() == '.') {
    fraction = true;
    ++pos_;
    if (at_end()) return fail_at_peek("EOF while parsing a value");
    if (!is_ascii_digit(peek())) return fail_at_peek("invalid number");
    while (!at_end() && is_ascii_digit(peek()))
      ++pos_;
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    fraction = true;
    ++pos_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
    if (at_end()) return fail_here("EOF while parsing a value");
    if (!is_ascii_digit(text_[pos_++])) return fail_here("invalid number");
    while (!at_end() && is_ascii_digit(peek()))
      ++pos_;
  }
  std::string_view literal = text_.substr(start, pos_ - start);
  if (fraction) return make_fraction(literal, out);
  // `negative` counts as 0 or 1 here, which leaves the sign out of the digits.
  return make_integer(literal, negative,
                      text_.substr(start + negative, integer_end - start - negative), out);
}

bool Cursor::make_integer(std::string_view literal, bool negative, std::string_view digits,
                          Number& out) {
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec == std::errc() && end == digits.data() + digits.size()) {
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
    if (!negative) {
      out = Number::from_u64(magnitude);
      return true;
    }
    // Negative numbers reach down to -2^63. The subtraction is unsigned, so that magnitude wraps
    // to itself and the cast gives the smallest int64 without signed overflow.
    if (magnitude <= min_magnitude) {
      out = Number::from_i64(static_cast<std::int64_t>(0 - magnitude));
      return true;
    }
  }
  // Integers outside both 64-bit ranges, such as 18446744073709551616, keep their digits as text
  // beside the nearest double. strtod needs the terminating zero that the view lacks.
  std::string text(literal);
  out = Number::from_big_integer(text, std::strtod(text.c_str(), nullptr));
  return true;
}

bool Cursor::make_fraction(std::string_view literal, Number& out) {
  double value = 0;
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  // from_chars reports too large and too small alike and leaves `value` unset, so strtod tells
  // them apart: "1e-400" gives 0 and passes, "1e400" gives infinity and fails.
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds to zero (or a subnormal); too large is refused.
    value = std::strtod(std::string(literal).c_str(), nullptr);
    if (std::isinf(value)) return fail_here("number out of range");
  } else if (ec != std::errc() || end != literal.data() + literal.size()) {
    return fail_here("invalid number");
  }
  out = Number::from_double(value);
  return true;
}

}  // namespace velmora::json
