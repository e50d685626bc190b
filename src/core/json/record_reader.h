#pragma once
// Typed reading of parsed JSON into the program's records, with one wording
// for every fault so that all readers fail alike:
//
//   missing field `x`                         a required member is absent
//   duplicate field `x`                       a known member occurs twice
//   unknown variant `x`, expected `a` or `b`  a choice name is not known
//   invalid type: {met}, expected {wanted}    the JSON type does not fit
//   invalid value: integer `-1`, expected u32 an integer outside the width
//
// {met} is "null", "boolean `true`", "integer `7`", "floating point `7.0`",
// "string \"x\"", "sequence" or "map"; {wanted} names the target type
// ("u32", "f64", "a string", "a boolean", "a sequence", "a map",
// "struct Name").
//
// `read(value, out)` overloads exist for the integer widths, double, bool,
// std::string, std::optional (null gives none), std::vector and std::map of
// text keys; a record provides its own `read` (found by argument-dependent
// lookup) built with RecordReader. Reading changes only `out`; on a fault
// `out` may hold a partial result that the caller must drop.
//
// The same reading runs straight from text through a Cursor (`read(cursor,
// out)`), with no tree in between: records, lists, optional values and texts
// are read from the cursor, any other value is taken as a small tree and read
// as above. A key given twice in any object is refused, so a text reads as it
// does through parse() with DuplicateKeys::refuse, to the same values; only
// where a text has more than one fault may another one be named.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/cursor.h"
#include "core/json/error.h"
#include "core/json/parser.h"
#include "core/json/value.h"

namespace velmora::json {

// How a value is named where it was met in an "invalid type" fault.
std::string describe_met(const Value& v);

Error invalid_type(const Value& met, std::string_view wanted);
Error invalid_value(const Value& met, std::string_view wanted);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
Error unknown_variant(std::string_view name, std::span<const std::string_view> expected);
Error invalid_length(std::size_t length, std::string_view wanted);

// A number of each width, as written; a fraction where an integer is wanted,
// or an integer outside the width, is refused.
Status read(const Number& n, std::uint64_t& out);
Status read(const Number& n, std::uint32_t& out);
Status read(const Number& n, std::uint16_t& out);
Status read(const Number& n, std::uint8_t& out);
Status read(const Number& n, std::int64_t& out);
Status read(const Number& n, std::int32_t& out);
Status read(const Number& n, double& out);

Status read(const Value& v, std::uint64_t& out);
Status read(const Value& v, std::uint32_t& out);
Status read(const Value& v, std::uint16_t& out);
Status read(const Value& v, std::uint8_t& out);
Status read(const Value& v, std::int64_t& out);
Status read(const Value& v, std::int32_t& out);
Status read(const Value& v, double& out);
Status read(const Value& v, bool& out);
Status read(const Value& v, std::string& out);
Status read(const Value& v, std::filesystem::path& out);  // a JSON string
// Any value, kept as it stands.
Status read(const Value& v, Value& out);

template <class T>
Status read(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto s = read(v, inner); !s) return s;
  out = std::move(inner);
  return {};
}

template <class T>
Status read(const Value& v, std::vector<T>& out) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  out.clear();
  out.reserve(v.as_array().size());
  for (const Value& item : v.as_array()) {
    if (auto s = read(item, out.emplace_back()); !s) return s;
  }
  return {};
}

template <class T>
Status read(const Value& v, std::map<std::string, T>& out) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  out.clear();
  for (const Member& m : v.as_object()) {
    if (auto s = read(m.value, out[m.key]); !s) return s;
  }
  return {};
}

namespace detail {
// Unqualified on purpose: finds the overloads above and, by argument-dependent
// lookup, the `read` of a record declared in its own namespace.
template <class T>
Status read_any(const Value& v, T& out) {
  return read(v, out);
}
}  // namespace detail

// The cursor's fault as a Status.
inline Status cursor_fault(const Cursor& cursor) {
  return std::unexpected(cursor.error());
}

// Reading from a cursor. A value of a type without its own cursor reader is
// taken as a tree and read by the tree reader.
template <class T>
Status read(Cursor& cursor, T& out);
template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Status read(Cursor& cursor, T& out);
Status read(Cursor& cursor, std::string& out);
Status read(Cursor& cursor, std::filesystem::path& out);
template <class T>
Status read(Cursor& cursor, std::optional<T>& out);
template <class T>
Status read(Cursor& cursor, std::vector<T>& out);

namespace detail {
template <class T>
Status read_any(Cursor& cursor, T& out) {
  return read(cursor, out);
}
}  // namespace detail

// The value at the cursor taken as a tree and read from it.
template <class T>
Status read_as_tree(Cursor& cursor, T& out) {
  Value tree;
  if (!parse_value(cursor, tree, DuplicateKeys::refuse)) return cursor_fault(cursor);
  return detail::read_any(tree, out);
}

template <class T>
Status read(Cursor& cursor, T& out) {
  return read_as_tree(cursor, out);
}

template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Status read(Cursor& cursor, T& out) {
  Type type;
  if (!cursor.next_type(type)) return cursor_fault(cursor);
  if (type != Type::number) return read_as_tree(cursor, out);  // which words the fault
  Number n;
  if (!cursor.read_number(n)) return cursor_fault(cursor);
  return read(n, out);
}

template <class T>
Status read(Cursor& cursor, std::optional<T>& out) {
  Type type;
  if (!cursor.next_type(type)) return cursor_fault(cursor);
  if (type == Type::null) {
    if (!cursor.read_null()) return cursor_fault(cursor);
    out.reset();
    return {};
  }
  T inner{};
  if (auto s = detail::read_any(cursor, inner); !s) return s;
  out = std::move(inner);
  return {};
}

template <class T>
Status read(Cursor& cursor, std::vector<T>& out) {
  Type type;
  if (!cursor.next_type(type)) return cursor_fault(cursor);
  if (type != Type::array) return read_as_tree(cursor, out);  // which words the fault
  out.clear();
  bool more = false;
  if (!cursor.begin_array(more)) return cursor_fault(cursor);
  while (more) {
    if (auto s = detail::read_any(cursor, out.emplace_back()); !s) return s;
    if (!cursor.after_item(more)) return cursor_fault(cursor);
  }
  return {};
}

// Reads a choice written as one of `names` (case matters) into its index.
Status read_choice(const Value& v, std::span<const std::string_view> names, std::size_t& index);
Status read_choice(Cursor& cursor, std::span<const std::string_view> names, std::size_t& index);

// The index of a tagged record's variant: the member `tag` (anywhere in the
// object, exactly once) must be a string naming one of `names`.
std::expected<std::size_t, Error> read_tag(const Value& v, std::string_view tag,
                                           std::span<const std::string_view> names,
                                           std::string_view record_name);
// The same from a cursor, which is left where it was: the record is then read
// from its beginning.
std::expected<std::size_t, Error> read_tag(Cursor& cursor, std::string_view tag,
                                           std::span<const std::string_view> names,
                                           std::string_view record_name);

// Reads one record, from a tree or from a cursor. Fields are declared first,
// then read() walks the members in document order: a known key fills its field (a second time
// fails "duplicate field"), an unknown key is skipped with its value, and
// afterwards each required field that did not occur fails "missing field".
// An absent optional field keeps the value the caller put there first, which
// is how defaults are given.
//
//   RecordReader r("struct Queue");
//   r.required("id", q.id).required("name", q.name).optional("schedule", q.schedule);
//   return r.read(value);
class RecordReader {
 public:
  using FieldReader = std::function<Status(const Value&)>;

  explicit RecordReader(std::string_view record_name) : record_name_(record_name) {
    fields_.reserve(inline_fields);
  }
  // The fields live in the reader's own space: a store of thousands of records reads without
  // an allocation per record for them.
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  template <class T>
  RecordReader& required(std::string_view key, T& out) {
    return typed_field<T>(key, true, out);
  }
  template <class T>
  RecordReader& optional(std::string_view key, T& out) {
    return typed_field<T>(key, false, out);
  }
  // A field with its own reading rule (from a cursor, its value is taken as a tree).
  RecordReader& field(std::string_view key, bool required, FieldReader reader);

  // Whether the positional form may leave off trailing optional fields.
  enum class Tail : std::uint8_t { optional_may_be_left_off, every_field_written };

  // Also accept the positional form: an array of the field values in
  // declaration order; with `optional_may_be_left_off`, trailing optional
  // ones may be left off.
  RecordReader& allow_positional(Tail tail = Tail::optional_may_be_left_off) {
    positional_ = true;
    tail_ = tail;
    return *this;
  }

  Status read(const Value& v);
  Status read(Cursor& cursor);
  // The positional form without its array: the field values in declaration
  // order, by the rule of allow_positional() (for records whose array form
  // carries a tag first).
  Status read_elements(std::span<const Value> items);

 private:
  // A typed field reads through the two plain functions of its type, on `out`; a field with
  // its own rule through `custom`.
  struct Field {
    std::string_view key;
    bool required = false;
    bool seen = false;
    void* out = nullptr;
    Status (*from_tree)(const Value&, void*) = nullptr;
    Status (*from_text)(Cursor&, void*) = nullptr;
    FieldReader custom;
  };

  template <class T>
  RecordReader& typed_field(std::string_view key, bool required, T& out) {
    Field& f = add_field(key, required);
    f.out = &out;
    f.from_tree = [](const Value& v, void* o) { return detail::read_any(v, *static_cast<T*>(o)); };
    f.from_text = [](Cursor& c, void* o) { return detail::read_any(c, *static_cast<T*>(o)); };
    return *this;
  }

  Field& add_field(std::string_view key, bool required) {
    Field& f = fields_.emplace_back();
    f.key = key;
    f.required = required;
    return f;
  }
  Status read_object(const Object& members);
  // The field of `key` (searched from `next` on, which then moves past it), or none.
  Field* find_field(std::string_view key, std::size_t& next);
  // Marks the field met; a second time is refused.
  Status meet(Field& f);
  Status read_field(Field& f, const Value& v);
  Status read_field(Field& f, Cursor& cursor);
  Status check_required() const;

  // Room for the largest record's fields; more spill over to the heap.
  static constexpr std::size_t inline_fields = 32;

  std::string_view record_name_;
  alignas(Field) std::array<std::byte, inline_fields * sizeof(Field)> field_space_;
  std::pmr::monotonic_buffer_resource field_memory_{field_space_.data(), field_space_.size()};
  std::pmr::vector<Field> fields_{&field_memory_};
  bool positional_ = false;
  Tail tail_ = Tail::optional_may_be_left_off;
};

// Parses `text` and reads it with `reader` (a callable `Status(const Value&, T&)`).
template <class T, class Reader>
std::expected<T, Error> read_document(std::string_view text, const ParseOptions& options,
                                      Reader&& reader) {
  auto tree = parse(text, options);
  if (!tree) return std::unexpected(std::move(tree.error()));
  T out{};
  if (auto s = reader(*tree, out); !s) return std::unexpected(std::move(s.error()));
  return out;
}

// Reads `text` straight into a record with `reader` (a callable
// `Status(Cursor&, T&)`): what read_document() with DuplicateKeys::refuse
// accepts, to the same record, with no tree in between.
template <class T, class Reader>
std::expected<T, Error> read_streamed(std::string_view text, Reader&& reader) {
  Cursor cursor(text, ParseOptions{}.max_depth);
  T out{};
  if (auto s = reader(cursor, out); !s) return std::unexpected(std::move(s.error()));
  if (!cursor.finish()) return std::unexpected(cursor.error());
  return out;
}

}  // namespace velmora::json
