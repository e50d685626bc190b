/*
 * Appends JSON text to one growing string, deciding separators as each piece arrives. Keys,
 * scalars and opening brackets first pass through before_value(), which reads the stack of open
 * containers and the after-key flag to place commas and line breaks. Callers must pair each begin
 * with its end and, inside an object, give a key before each value.
 */
#include "core/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/unicode.h"

namespace velmora::json {

std::string format_double(double value) {
  // The shortest round-trip digits come from to_chars in scientific form
  // ("d.ddde±x"); they are then laid out plainly while the number is below
  // 1e16 and from 1e-5 on, else with an exponent.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));

  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  // For 95.5 the scientific form is 9.55e+01: digits 955, exponent 1, so k is -1 and kk is 2,
  // which puts the point after two digits.
  const int k = exponent - (length - 1);  // value = digits * 10^k
  const int kk = length + k;              // 10^(kk-1) <= value < 10^kk

  // Whole numbers: 30.0 has digits 3 and k = 1, so one zero is added, then ".0" keeps it a
  // fraction when read back.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    // Not empty: k is negative here, so kk is less than the digit count.
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    // For 0.00001, kk is -4, so four zeros go between the point and the digit 1.
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    // The digits are laid out with one before the point, so the exponent is kk - 1: 1e16 has kk =
    // 17.
    out += std::to_string(kk - 1);
  }
  return out;
}

Writer::Writer(Layout layout, std::size_t capacity) : layout_(layout) {
  out_.reserve(capacity);
}

void Writer::new_line() {
  out_ += '\n';
  out_.append(has_element_.size() * 2, ' ');
}

void Writer::before_value() {
  // A value after its key needs no separator, because key() has already placed the comma and line
  // break for the whole member.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_element_.empty()) return;
  if (has_element_.back()) out_ += ',';
  has_element_.back() = true;
  if (layout_ == Layout::pretty) new_line();
}

void Writer::open(char bracket) {
  // Must run before the push, so that the bracket counts as an element of the enclosing container
  // and not of itself.
  before_value();
  out_ += bracket;
  has_element_.push_back(false);
}

void Writer::close(char bracket) {
  bool had_elements = has_element_.back();
  // Popped before the line break, so the closing bracket is indented at the parent's level; an
  // empty container gets no break and stays "[]" or "{}".
  has_element_.pop_back();
  if (had_elements && layout_ == Layout::pretty) new_line();
  out_ += bracket;
}

Writer& Writer::begin_object() {
  open('{');
  return *this;
}
Writer& Writer::end_object() {
  close('}');
  return *this;
}
Writer& Writer::begin_array() {
  open('[');
  return *this;
}
Writer& Writer::end_array() {
  close(']');
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_value();
  write_string(name);
  out_ += layout_ == Layout::pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::value(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::value(double d) {
  // Hands over before before_value() runs, since null() calls it too and a second call would add a
  // stray comma.
  if (!std::isfinite(d)) return null();
  before_value();
  out_ += format_double(d);
  return *this;
}

Writer& Writer::write_signed(std::int64_t i) {
  before_value();
  // The longest 64-bit integer takes 20 characters, sign included, so the conversion cannot run
  // out of room.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, i);
  out_.append(buffer, result.ptr);
  return *this;
}

Writer& Writer::write_unsigned(std::uint64_t u) {
  before_value();
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, u);
  out_.append(buffer, result.ptr);
  return *this;
}

Writer& Writer::value(std::string_view text) {
  before_value();
  write_string(text);
  return *this;
}

// Walks the tree recursively, so stack use grows with nesting depth. Containers and most scalars
// go through the public calls, which place their own separators; only the big integer, copied
// digit for digit to avoid rounding, calls before_value() itself.
Writer& Writer::value(const Value& v) {
  switch (v.type()) {
    case Type::null:
      return null();
    case Type::boolean:
      return value(v.as_bool());
    case Type::number: {
      const Number& n = v.as_number();
      switch (n.kind()) {
        case Number::Kind::unsigned_integer:
          return write_unsigned(n.u64());
        case Number::Kind::negative_integer:
          return write_signed(n.i64());
        case Number::Kind::big_integer:
          before_value();
          out_ += n.big_digits();
          return *this;
        case Number::Kind::fraction:
          return value(n.to_double());
      }
      return *this;
    }
    case Type::string:
      return value(std::string_view(v.as_string()));
    case Type::array:
      begin_array();
      for (const Value& item : v.as_array())
        value(item);
      return end_array();
    case Type::object:
      begin_object();
      for (const Member& member : v.as_object())
        field(member.key, member.value);
      return end_object();
  }
  return *this;
}

void Writer::write_string(std::string_view text) {
  // Declared outside the branch because text may view it until the end of the function.
  std::string repaired;
  if (!unicode::is_valid_utf8(text)) {
    repaired = unicode::decode_utf8_lossy(text);
    text = repaired;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out_ += '"';
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Unescaped bytes are left to be copied in runs; the unsigned type keeps UTF-8 bytes from 0x80
    // up from looking like control characters.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(text.substr(run_start, i - run_start));
    run_start = i + 1;
    out_ += '\\';
    switch (c) {
      case '"':
        out_ += '"';
        break;
      case '\\':
        out_ += '\\';
        break;
      case '\b':
        out_ += 'b';
        break;
      case '\f':
        out_ += 'f';
        break;
      case '\n':
        out_ += 'n';
        break;
      case '\r':
        out_ += 'r';
        break;
      case '\t':
        out_ += 't';
        break;
      default:
        out_ += "u00";
        out_ += hex[c >> 4];
        out_ += hex[c & 0xF];
    }
  }
  out_.append(text.substr(run_start));
  out_ += '"';
}

}  // namespace velmora::json
