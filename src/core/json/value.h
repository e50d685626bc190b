#pragma once
// A parsed JSON document as a tree. Numbers remember how they were written:
// an integer literal ("7", "-0", "18446744073709551615") stays an integer of
// full 64-bit range, a literal with a fraction or an exponent ("1.0", "1e0")
// is a fraction, so typed readers can refuse "8.0" where a count is wanted.
// Objects keep their members in document order; whether a repeated key is
// kept is the parser's choice (see parser.h).
//
// Values are plain data: copyable, comparable, safe to read from many
// threads at once, not to change while others read.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

enum class Type : std::uint8_t { null, boolean, number, string, array, object };

// A number as written. `unsigned_integer` holds 0..2^64-1, `negative_integer`
// holds -2^63..-1 (and -0 as 0), `big_integer` an integer literal outside
// both ranges (kept as digits, with the nearest double), `fraction` anything
// written with a fraction part or an exponent.
class Number {
 public:
  enum class Kind : std::uint8_t { unsigned_integer, negative_integer, big_integer, fraction };

  static Number from_u64(std::uint64_t v);
  static Number from_i64(std::int64_t v);  // non-negative values become unsigned
  static Number from_double(double v);
  static Number from_big_integer(std::string digits, double nearest);

  Kind kind() const { return kind_; }
  bool is_integer() const { return kind_ != Kind::fraction; }
  std::uint64_t u64() const { return u64_; }  // valid for unsigned_integer
  std::int64_t i64() const { return i64_; }   // valid for negative_integer
  double to_double() const;
  const std::string& big_digits() const { return big_; }  // valid for big_integer

  friend bool operator==(const Number&, const Number&);

 private:
  Kind kind_ = Kind::unsigned_integer;
  union {
    std::uint64_t u64_ = 0;
    std::int64_t i64_;
    double double_;
  };
  std::string big_;
};

class Value {
 public:
  // The constructors are defined below Member: each may destroy `data_`, whose Object
  // alternative needs Member complete.
  Value() = default;  // null
  Value(std::nullptr_t);
  Value(bool b);
  Value(Number n);
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
      Value(I i);
  Value(double d);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::null; }
  bool is_bool() const { return type() == Type::boolean; }
  bool is_number() const { return type() == Type::number; }
  bool is_string() const { return type() == Type::string; }
  bool is_array() const { return type() == Type::array; }
  bool is_object() const { return type() == Type::object; }

  // Accessors; calling one for another type is a programming error.
  bool as_bool() const { return std::get<bool>(data_); }
  const Number& as_number() const { return std::get<Number>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The value of the last member named `key`, or nullptr (also when this is
  // not an object).
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  // The order of the alternatives follows `Type`.
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : data_(b) {}
inline Value::Value(Number n) : data_(std::move(n)) {}
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
         !std::is_same_v<I, char>) Value::Value(I i)
    : data_(std::is_signed_v<I> ? Number::from_i64(static_cast<std::int64_t>(i))
                                : Number::from_u64(static_cast<std::uint64_t>(i))) {}
inline Value::Value(double d) : data_(Number::from_double(d)) {}
inline Value::Value(std::string s) : data_(std::move(s)) {}
inline Value::Value(std::string_view s) : data_(std::string(s)) {}
inline Value::Value(const char* s) : data_(std::string(s)) {}
inline Value::Value(Array a) : data_(std::move(a)) {}
inline Value::Value(Object o) : data_(std::move(o)) {}

}  // namespace velmora::json
