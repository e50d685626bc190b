#pragma once
// Writes JSON text member by member, in the order the caller gives, in one
// of two layouts: compact (no white space at all) or pretty (a line break
// before each member and element, two blanks of indentation per level, ": "
// between key and value, "[]" and "{}" for empty containers).
//
// Texts are written as raw UTF-8 with only the quotation mark, the backslash
// and control characters escaped (\b \t \n \f \r, else lower-case \u00xx);
// the solidus is not escaped; bytes that are not valid UTF-8 become U+FFFD.
// Doubles take the shortest form that reads back to the same double, with
// ".0" when whole; NaN and infinities are written as null, as are absent
// optional values. A Writer is used by one thread at a time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/value.h"

namespace velmora::json {

enum class Layout : std::uint8_t { compact, pretty };

// The shortest text that reads back to `value` ("30.0", "95.5", "1e16",
// "1.5e-7"); `value` must be finite.
std::string format_double(double value);

class Writer {
 public:
  // `capacity`: the text's expected length, so that a large record is written without regrowing.
  explicit Writer(Layout layout = Layout::compact, std::size_t capacity = 128);

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);

  Writer& null();
  Writer& value(std::nullptr_t) { return null(); }
  Writer& value(bool b);
  Writer& value(double d);
  Writer& value(std::string_view text);
  Writer& value(const std::string& text) { return value(std::string_view(text)); }
  Writer& value(const char* text) { return value(std::string_view(text)); }
  Writer& value(const Value& v);
  // A path as the text of its bytes; callers that must not store a path that
  // is not valid UTF-8 check it first (the text would hold U+FFFD).
  Writer& value(const std::filesystem::path& p) { return value(std::string_view(p.native())); }
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
           !std::is_same_v<I, char>) Writer& value(I i) {
    if constexpr (std::is_signed_v<I>) {
      return write_signed(static_cast<std::int64_t>(i));
    } else {
      return write_unsigned(static_cast<std::uint64_t>(i));
    }
  }
  // A record: found by argument-dependent lookup as
  // `void write_json(json::Writer&, const Record&)` in the record's namespace.
  template <class T>
  requires requires(Writer& w, const T& t) { write_json(w, t); }
  Writer& value(const T& record) {
    write_json(*this, record);
    return *this;
  }
  template <class T>
  Writer& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }
  template <class T>
  Writer& value(const std::vector<T>& items) {
    begin_array();
    for (const T& item : items)
      value(item);
    return end_array();
  }

  // key(name) followed by value(v).
  template <class T>
  Writer& field(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  Writer& write_signed(std::int64_t i);
  Writer& write_unsigned(std::uint64_t u);
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line();
  void write_string(std::string_view text);

  Layout layout_;
  std::string out_;
  // One entry per open container: whether it has an element yet.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

}  // namespace velmora::json
