#include "core/json/parser.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/unicode.h"

namespace velmora::json {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Finds earlier members with the same key while an object is being built.
// Small objects are scanned; large ones get a hash index so that a document
// with thousands of keys in one object stays linear.
class KeyIndex {
 public:
  static constexpr std::size_t scan_limit = 32;

  // Index of an earlier member named `key`, or -1.
  std::ptrdiff_t find(std::span<const Member> members, const std::string& key) {
    if (members.size() <= scan_limit) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].key == key) return static_cast<std::ptrdiff_t>(i);
      }
      return -1;
    }
    for (; indexed_ < members.size(); ++indexed_)
      index_.emplace(members[indexed_].key, indexed_);
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
  }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t indexed_ = 0;
};

class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& options) : text_(text), options_(options) {
    // Room for a large record's members and a few lists; a larger document grows them once.
    member_stack_.reserve(64);
    item_stack_.reserve(16);
  }

  std::expected<Value, Error> run() {
    Value root;
    if (!parse_value(root, 0)) return std::unexpected(std::move(error_));
    skip_white_space();
    if (!at_end()) {
      fail_at_peek("trailing characters");
      return std::unexpected(std::move(error_));
    }
    return root;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_white_space() {
    while (!at_end()) {
      char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  // Faults are placed like this: "here" is after the bytes consumed so far,
  // "peek" is after the byte being looked at (the end, at the end).
  bool fail_at(std::string message, std::size_t index) {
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
  bool fail_here(std::string message) { return fail_at(std::move(message), pos_); }
  bool fail_at_peek(std::string message) {
    return fail_at(std::move(message), std::min(pos_ + 1, text_.size()));
  }

  bool parse_value(Value& out, std::uint32_t depth) {
    skip_white_space();
    if (at_end()) return fail_at_peek("EOF while parsing a value");
    switch (peek()) {
      case 'n':
        out = Value();
        return parse_word("null");
      case 't':
        out = Value(true);
        return parse_word("true");
      case 'f':
        out = Value(false);
        return parse_word("false");
      case '"': {
        ++pos_;
        std::string s;
        if (!parse_string(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case '[':
        if (depth + 1 > options_.max_depth) return fail_at_peek("recursion limit exceeded");
        ++pos_;
        return parse_array(out, depth + 1);
      case '{':
        if (depth + 1 > options_.max_depth) return fail_at_peek("recursion limit exceeded");
        ++pos_;
        return parse_object(out, depth + 1);
      default:
        if (peek() == '-' || is_digit(peek())) return parse_number(out);
        return fail_at_peek("expected value");
    }
  }

  bool parse_word(std::string_view word) {
    ++pos_;
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (at_end()) return fail_here("EOF while parsing a value");
      if (text_[pos_++] != word[i]) return fail_here("expected ident");
    }
    return true;
  }

  // A list's items and an object's members are gathered on stacks that every list and object
  // of the document shares, then moved into a value of exactly their number: one allocation
  // each instead of one per doubling. A nested value pushes above the items of its parent and
  // takes its own away before it returns.
  template <class Item>
  static std::vector<Item> take_top(std::vector<Item>& stack, std::size_t base) {
    std::vector<Item> top(
        std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(base)),
        std::make_move_iterator(stack.end()));
    stack.resize(base);
    return top;
  }

  bool parse_array(Value& out, std::uint32_t depth) {
    const std::size_t base = item_stack_.size();
    skip_white_space();
    if (at_end()) return fail_at_peek("EOF while parsing a list");
    if (peek() == ']') {
      ++pos_;
      out = Value(Array{});
      return true;
    }
    while (true) {
      Value item;
      if (!parse_value(item, depth)) return false;
      item_stack_.push_back(std::move(item));
      skip_white_space();
      if (at_end()) return fail_at_peek("EOF while parsing a list");
      char c = peek();
      if (c == ']') {
        ++pos_;
        break;
      }
      if (c != ',') return fail_at_peek("expected `,` or `]`");
      ++pos_;
      skip_white_space();
      if (!at_end() && peek() == ']') return fail_at_peek("trailing comma");
    }
    out = Value(take_top(item_stack_, base));
    return true;
  }

  bool parse_object(Value& out, std::uint32_t depth) {
    const std::size_t base = member_stack_.size();
    KeyIndex keys;
    skip_white_space();
    if (at_end()) return fail_at_peek("EOF while parsing an object");
    if (peek() == '}') {
      ++pos_;
      out = Value(Object{});
      return true;
    }
    while (true) {
      if (peek() != '"') return fail_at_peek("key must be a string");
      ++pos_;
      std::string key;
      if (!parse_string(key)) return false;
      std::ptrdiff_t earlier = -1;
      if (options_.duplicates != DuplicateKeys::keep_all) {
        earlier = keys.find(std::span(member_stack_).subspan(base), key);
        if (earlier >= 0 && options_.duplicates == DuplicateKeys::refuse) {
          return fail_here("duplicate field `" + key + "`");
        }
      }
      skip_white_space();
      if (at_end()) return fail_at_peek("EOF while parsing an object");
      if (peek() != ':') return fail_at_peek("expected `:`");
      ++pos_;
      Value value;
      if (!parse_value(value, depth)) return false;
      if (earlier >= 0) {
        member_stack_[base + static_cast<std::size_t>(earlier)].value = std::move(value);
      } else {
        member_stack_.push_back(Member{std::move(key), std::move(value)});
      }
      skip_white_space();
      if (at_end()) return fail_at_peek("EOF while parsing an object");
      char c = peek();
      if (c == '}') {
        ++pos_;
        break;
      }
      if (c != ',') return fail_at_peek("expected `,` or `}`");
      ++pos_;
      skip_white_space();
      if (at_end()) return fail_at_peek("EOF while parsing a value");
      if (peek() == '}') return fail_at_peek("trailing comma");
    }
    out = Value(take_top(member_stack_, base));
    return true;
  }

  // Appends raw bytes of a string, refusing invalid UTF-8; `ascii` when the scan saw no byte
  // above 0x7F in them, which then need no check.
  bool append_raw(std::string& out, std::size_t from, std::size_t to, bool ascii) {
    std::string_view chunk = text_.substr(from, to - from);
    if (!ascii) {
      std::size_t valid = unicode::utf8_valid_up_to(chunk);
      if (valid != chunk.size()) {
        return fail_at("invalid unicode code point", from + valid + 1);
      }
    }
    out.append(chunk);
    return true;
  }

  // Moves the position to the next byte that ends a run of plain string bytes (a quote, a
  // backslash, a control character) or to the end; clears `ascii` when it passes a byte above
  // 0x7F. Eight bytes at a time: strings are most of a stored record.
  void skip_plain_string_bytes(bool& ascii) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    auto zero_bytes = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    while (text_.size() - pos_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text_.data() + pos_, sizeof word);
      const std::uint64_t stops = zero_bytes(word ^ (ones * '"')) |
                                  zero_bytes(word ^ (ones * '\\')) |
                                  ((word - ones * 0x20) & ~word & highs);
      const std::uint64_t high = word & highs;
      if ((stops | high) == 0) {
        pos_ += 8;
        continue;
      }
      if (high != 0) ascii = false;
      if (stops == 0) {
        pos_ += 8;
        continue;
      }
      // The lowest flagged byte is a true stop; flags above it may be borrows.
      if constexpr (std::endian::native == std::endian::little) {
        pos_ += static_cast<std::size_t>(std::countr_zero(stops)) / 8;
        return;
      }
      break;
    }
    while (!at_end()) {
      auto c = static_cast<unsigned char>(peek());
      if (c == '"' || c == '\\' || c < 0x20) return;
      if (c >= 0x80) ascii = false;
      ++pos_;
    }
  }

  // Called after the opening quote; leaves the position after the closing one.
  bool parse_string(std::string& out) {
    std::size_t chunk_start = pos_;
    while (true) {
      bool ascii = true;
      skip_plain_string_bytes(ascii);
      if (!append_raw(out, chunk_start, pos_, ascii)) return false;
      if (at_end()) return fail_here("EOF while parsing a string");
      char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (!parse_escape(out)) return false;
      chunk_start = pos_;
    }
  }

  bool parse_escape(std::string& out) {
    if (at_end()) return fail_here("EOF while parsing a string");
    switch (text_[pos_++]) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return parse_unicode_escape(out);
      default:
        return fail_here("invalid escape");
    }
  }

  bool parse_hex4(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail_here("EOF while parsing a string");
      int digit = hex_value(text_[pos_++]);
      if (digit < 0) return fail_here("invalid escape");
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool parse_unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!parse_hex4(unit)) return false;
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
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    unicode::append_utf8(out, static_cast<char32_t>(unit));
    return true;
  }

  bool parse_number(Value& out) {
    std::size_t start = pos_;
    bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) return fail_here("EOF while parsing a value");
    char first = text_[pos_++];
    if (first == '0') {
      if (!at_end() && is_digit(peek())) return fail_at_peek("invalid number");
    } else if (is_digit(first)) {
      while (!at_end() && is_digit(peek()))
        ++pos_;
    } else {
      return fail_here("invalid number");
    }
    std::size_t integer_end = pos_;
    bool fraction = false;
    if (!at_end() && peek() == '.') {
      fraction = true;
      ++pos_;
      if (at_end()) return fail_at_peek("EOF while parsing a value");
      if (!is_digit(peek())) return fail_at_peek("invalid number");
      while (!at_end() && is_digit(peek()))
        ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      fraction = true;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end()) return fail_here("EOF while parsing a value");
      if (!is_digit(text_[pos_++])) return fail_here("invalid number");
      while (!at_end() && is_digit(peek()))
        ++pos_;
    }
    std::string_view literal = text_.substr(start, pos_ - start);
    if (fraction) return make_fraction(literal, out);
    return make_integer(literal, negative,
                        text_.substr(start + negative, integer_end - start - negative), out);
  }

  bool make_integer(std::string_view literal, bool negative, std::string_view digits, Value& out) {
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
      if (!negative) {
        out = Value(Number::from_u64(magnitude));
        return true;
      }
      if (magnitude <= min_magnitude) {
        out = Value(Number::from_i64(static_cast<std::int64_t>(0 - magnitude)));
        return true;
      }
    }
    std::string text(literal);
    out = Value(Number::from_big_integer(text, std::strtod(text.c_str(), nullptr)));
    return true;
  }

  bool make_fraction(std::string_view literal, Value& out) {
    double value = 0;
    auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // Too small rounds to zero (or a subnormal); too large is refused.
      value = std::strtod(std::string(literal).c_str(), nullptr);
      if (std::isinf(value)) return fail_here("number out of range");
    } else if (ec != std::errc() || end != literal.data() + literal.size()) {
      return fail_here("invalid number");
    }
    out = Value(Number::from_double(value));
    return true;
  }

  std::string_view text_;
  const ParseOptions& options_;
  std::size_t pos_ = 0;
  Error error_;
  std::vector<Value> item_stack_;
  std::vector<Member> member_stack_;
};

}  // namespace

std::expected<Value, Error> parse(std::string_view text, const ParseOptions& options) {
  return Parser(text, options).run();
}

}  // namespace velmora::json
