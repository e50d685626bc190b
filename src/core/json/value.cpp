/*
 * Builds and compares JSON numbers and looks up object members. Each factory sets the kind
 * together with the union member that belongs to it, and conversion and comparison choose by that
 * kind before they read the union, so the two must change together.
 */
#include "core/json/value.h"

#include <cstring>

namespace velmora::json {

Number Number::from_u64(std::uint64_t v) {
  Number n;
  n.kind_ = Kind::unsigned_integer;
  n.u64_ = v;
  return n;
}

Number Number::from_i64(std::int64_t v) {
  // Keeps one form per value: 7 given as signed equals 7 given as unsigned, since equality
  // compares kinds first.
  if (v >= 0) return from_u64(static_cast<std::uint64_t>(v));
  Number n;
  n.kind_ = Kind::negative_integer;
  n.i64_ = v;
  return n;
}

Number Number::from_double(double v) {
  Number n;
  n.kind_ = Kind::fraction;
  n.double_ = v;
  return n;
}

Number Number::from_big_integer(std::string digits, double nearest) {
  Number n;
  n.kind_ = Kind::big_integer;
  n.double_ = nearest;
  n.big_ = std::move(digits);
  return n;
}

double Number::to_double() const {
  switch (kind_) {
    case Kind::unsigned_integer:
      return static_cast<double>(u64_);
    case Kind::negative_integer:
      return static_cast<double>(i64_);
    case Kind::big_integer:
    case Kind::fraction:
      break;
  }
  return double_;
}

bool operator==(const Number& a, const Number& b) {
  // So 1 and 1.0 differ, though both convert to the same double.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Number::Kind::unsigned_integer:
      return a.u64_ == b.u64_;
    case Number::Kind::negative_integer:
      return a.i64_ == b.i64_;
    case Number::Kind::big_integer:
      return a.big_ == b.big_;
    case Number::Kind::fraction:
      break;
  }
  // Bitwise, so that a value equals its own copy even when it is NaN.
  return std::memcmp(&a.double_, &b.double_, sizeof(double)) == 0;
}

// The result points into the object's own vector, so adding or removing members may leave it
// dangling.
const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& members = as_object();
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

}  // namespace velmora::json
