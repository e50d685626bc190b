/*
 * Turns JSON into typed fields, either from a finished tree or straight from the text a cursor
 * walks, and words the faults in one style. Typed number reads pass from Value to Number, where
 * the range is checked. The cursor forms read strings and records directly and fall back to a tree
 * for other forms, so both routes word faults of type alike. A RecordReader matches members to its
 * declared fields, marks each one it meets as seen, and checks the required ones once the object
 * is complete. Nothing here clears those marks, so one reader serves one object.
 */
#include "core/json/record_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json/writer.h"

namespace velmora::json {
namespace {

// A text as a debugging view shows it: in quotes, with backslash escapes.
std::string quote_for_message(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // byte below 0x20; as unsigned it reaches the output unchanged.
    auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string describe_number(const Number& n) {
  switch (n.kind()) {
    case Number::Kind::unsigned_integer:
      return fmt::format("integer `{}`", n.u64());
    case Number::Kind::negative_integer:
      return fmt::format("integer `{}`", n.i64());
    case Number::Kind::big_integer:
      return fmt::format("integer `{}`", n.big_digits());
    case Number::Kind::fraction:
      break;
  }
  double d = n.to_double();
  return fmt::format("floating point `{}`", std::isfinite(d) ? format_double(d) : "inf");
}

// Integers of one width: a fraction is a fault of type, an integer outside
// [min, max] a fault of value.
template <class Int>
Status read_integer(const Number& n, Int& out, std::string_view width) {
  // For u8, 300 passes this check, fails the range test below and ends as "invalid value: integer
  // `300`, expected u8".
  if (!n.is_integer()) return std::unexpected(invalid_type(Value(n), width));
  if (n.kind() == Number::Kind::unsigned_integer &&
      n.u64() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
    // The comparison was made in 64 bits, before narrowing, so this cast cannot lose any.
    out = static_cast<Int>(n.u64());
    return {};
  }
  // For an unsigned type this branch is not compiled, so -1 falls through to the fault of value.
  // For i32 the lowest number accepted is -2147483648. A big integer matches neither branch and is
  // refused for every width.
  if constexpr (std::is_signed_v<Int>) {
    if (n.kind() == Number::Kind::negative_integer && n.i64() >= std::numeric_limits<Int>::min()) {
      out = static_cast<Int>(n.i64());
      return {};
    }
  }
  return std::unexpected(invalid_value(Value(n), width));
}

// Checks only that the value is a number; the Number overload chosen by the type of `out` then
// judges fraction and range.
template <class T>
Status read_number_value(const Value& v, T& out, std::string_view width) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, width));
  return read(v.as_number(), out);
}

}  // namespace

std::string describe_met(const Value& v) {
  switch (v.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::number:
      return describe_number(v.as_number());
    case Type::string:
      return "string " + quote_for_message(v.as_string());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
  }
  return "value";
}

// Sets the message alone, so line stays 0 and the fault counts as having no position. The same
// holds for the other makers of errors below.
Error invalid_type(const Value& met, std::string_view wanted) {
  return Error{fmt::format("invalid type: {}, expected {}", describe_met(met), wanted)};
}

Error invalid_value(const Value& met, std::string_view wanted) {
  return Error{fmt::format("invalid value: {}, expected {}", describe_met(met), wanted)};
}

Error missing_field(std::string_view key) {
  return Error{fmt::format("missing field `{}`", key)};
}

Error duplicate_field(std::string_view key) {
  return Error{fmt::format("duplicate field `{}`", key)};
}

// The wording depends on how many names there are: two give "expected `a` or `b`", three give
// "expected one of `a`, `b`, `c`".
Error unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  std::string list;
  if (expected.empty()) {
    list = "there are no variants";
  } else if (expected.size() == 1) {
    list = fmt::format("expected `{}`", expected[0]);
  } else if (expected.size() == 2) {
    list = fmt::format("expected `{}` or `{}`", expected[0], expected[1]);
  } else {
    list = "expected one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i > 0) list += ", ";
      list += fmt::format("`{}`", expected[i]);
    }
  }
  return Error{fmt::format("unknown variant `{}`, {}", name, list)};
}

Error invalid_length(std::size_t length, std::string_view wanted) {
  return Error{fmt::format("invalid length {}, expected {}", length, wanted)};
}

// The width name is only text for the message; the range comes from the type of `out`, so the two
// must be kept in step in each overload.
Status read(const Number& n, std::uint64_t& out) {
  return read_integer(n, out, "u64");
}
Status read(const Number& n, std::uint32_t& out) {
  return read_integer(n, out, "u32");
}
Status read(const Number& n, std::uint16_t& out) {
  return read_integer(n, out, "u16");
}
Status read(const Number& n, std::uint8_t& out) {
  return read_integer(n, out, "u8");
}
Status read(const Number& n, std::int64_t& out) {
  return read_integer(n, out, "i64");
}
Status read(const Number& n, std::int32_t& out) {
  return read_integer(n, out, "i32");
}
// Integers are taken as well as fractions, and no range is checked, so this read does not fail.
Status read(const Number& n, double& out) {
  out = n.to_double();
  return {};
}

Status read(const Value& v, std::uint64_t& out) {
  return read_number_value(v, out, "u64");
}
Status read(const Value& v, std::uint32_t& out) {
  return read_number_value(v, out, "u32");
}
Status read(const Value& v, std::uint16_t& out) {
  return read_number_value(v, out, "u16");
}
Status read(const Value& v, std::uint8_t& out) {
  return read_number_value(v, out, "u8");
}
Status read(const Value& v, std::int64_t& out) {
  return read_number_value(v, out, "i64");
}
Status read(const Value& v, std::int32_t& out) {
  return read_number_value(v, out, "i32");
}
Status read(const Value& v, double& out) {
  return read_number_value(v, out, "f64");
}

// Strict: a number such as 1 or the string "true" is a fault of type, and `out` keeps its old
// value.
Status read(const Value& v, bool& out) {
  if (!v.is_bool()) return std::unexpected(invalid_type(v, "a boolean"));
  out = v.as_bool();
  return {};
}

Status read(const Value& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  out = v.as_string();
  return {};
}

namespace {

template <class Text>
Status read_text(Cursor& cursor, Text& out) {
  Type type;
  if (!cursor.next_type(type)) return cursor_fault(cursor);
  if (type != Type::string) return read_as_tree(cursor, out);  // which words the fault
  std::string_view text;
  if (!cursor.read_string(text)) return cursor_fault(cursor);
  // The assignment copies the bytes, which it must do before the cursor's next call ends the view.
  out = text;
  return {};
}

}  // namespace

Status read(Cursor& cursor, std::string& out) {
  return read_text(cursor, out);
}

Status read(Cursor& cursor, std::filesystem::path& out) {
  return read_text(cursor, out);
}

Status read(const Value& v, std::filesystem::path& out) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  out = v.as_string();
  return {};
}

Status read(const Value& v, Value& out) {
  out = v;
  return {};
}

namespace {

// Compares whole names, case included, and takes the first match: "b" among "a", "b" gives 1. On a
// fault `index` is left as it was.
Status find_choice(std::string_view name, std::span<const std::string_view> names,
                   std::size_t& index) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      index = i;
      return {};
    }
  }
  return std::unexpected(unknown_variant(name, names));
}

}  // namespace

Status read_choice(const Value& v, std::span<const std::string_view> names, std::size_t& index) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "variant identifier"));
  return find_choice(v.as_string(), names, index);
}

Status read_choice(Cursor& cursor, std::span<const std::string_view> names, std::size_t& index) {
  Type type;
  if (!cursor.next_type(type)) return cursor_fault(cursor);
  if (type != Type::string) {
    // The value is not a string, so the tree overload will refuse it. It is still read to its end
    // first, so a fault of grammar inside it is reported ahead of the fault of type.
    Value tree;
    if (!parse_value(cursor, tree, DuplicateKeys::refuse)) return cursor_fault(cursor);
    return read_choice(tree, names, index);
  }
  std::string_view name;
  if (!cursor.read_string(name)) return cursor_fault(cursor);
  return find_choice(name, names, index);
}

std::expected<std::size_t, Error> read_tag(const Value& v, std::string_view tag,
                                           std::span<const std::string_view> names,
                                           std::string_view record_name) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, record_name));
  const Value* tag_value = nullptr;
  // The loop goes on after the tag is found, because only a walk over all members shows a second
  // one.
  for (const Member& m : v.as_object()) {
    if (m.key != tag) continue;
    if (tag_value) return std::unexpected(duplicate_field(tag));
    tag_value = &m.value;
  }
  if (!tag_value) return std::unexpected(missing_field(tag));
  std::size_t index = 0;
  if (auto s = read_choice(*tag_value, names, index); !s) return std::unexpected(s.error());
  return index;
}

std::expected<std::size_t, Error> read_tag(Cursor& cursor, std::string_view tag,
                                           std::span<const std::string_view> names,
                                           std::string_view record_name) {
  // Taken before white space is skipped and the object is opened, so that going back restores both
  // the position and the nesting depth.
  const Cursor::Mark start = cursor.mark();
  Type type;
  if (!cursor.next_type(type)) return std::unexpected(cursor.error());
  if (type != Type::object) {
    Value tree;
    if (!parse_value(cursor, tree, DuplicateKeys::refuse)) return std::unexpected(cursor.error());
    return read_tag(tree, tag, names, record_name);
  }
  // The tag is mostly the first member; the members before it are read past. A tag given
  // twice is found when the record itself is read.
  bool more = false;
  if (!cursor.begin_object(more)) return std::unexpected(cursor.error());
  while (more) {
    std::string_view key;
    if (!cursor.read_key(key) || !cursor.read_colon()) return std::unexpected(cursor.error());
    if (key == tag) {
      Value tag_value;
      if (!parse_value(cursor, tag_value, DuplicateKeys::refuse)) {
        return std::unexpected(cursor.error());
      }
      std::size_t index = 0;
      if (auto s = read_choice(tag_value, names, index); !s) return std::unexpected(s.error());
      // Puts the cursor back before the object, so the caller can read the whole record, tag
      // included, with the reader the index selects. Only success rewinds; after a fault the
      // cursor stays where it stopped.
      cursor.rewind(start);
      return index;
    }
    Value skipped;
    if (!parse_value(cursor, skipped, DuplicateKeys::refuse) || !cursor.after_member(more)) {
      return std::unexpected(cursor.error());
    }
  }
  return std::unexpected(missing_field(tag));
}

// A custom reader takes the place of the typed ones and is given a tree even when the record is
// read from text. Returning the reader lets declarations be chained.
RecordReader& RecordReader::field(std::string_view key, bool required, FieldReader reader) {
  Field& f = add_field(key, required);
  f.custom = std::move(reader);
  return *this;
}

RecordReader::Field* RecordReader::find_field(std::string_view key, std::size_t& next) {
  // Records are mostly written in their declaration order, so the search for a member's field
  // starts after the field of the member before it: one comparison per member in that case.
  for (std::size_t tried = 0; tried < fields_.size(); ++tried) {
    // `next` may be one past the last field, and the remainder wraps it: with three fields, 3 + 0
    // starts at field 0. With no fields the loop does not run, so there is no division by zero.
    const std::size_t at = (next + tried) % fields_.size();
    if (fields_[at].key != key) continue;
    next = at + 1;
    return &fields_[at];
  }
  // An unknown key leaves `next` alone, so the member after it is still looked for at the expected
  // place.
  return nullptr;
}

// Needed for trees, which may hold a key twice when built with keep_all.
Status RecordReader::meet(Field& f) {
  if (f.seen) return std::unexpected(duplicate_field(f.key));
  f.seen = true;
  return {};
}

Status RecordReader::read_field(Field& f, const Value& v) {
  return f.custom ? f.custom(v) : f.from_tree(v, f.out);
}

Status RecordReader::read_field(Field& f, Cursor& cursor) {
  if (!f.custom) return f.from_text(cursor, f.out);
  Value tree;
  if (!parse_value(cursor, tree, DuplicateKeys::refuse)) return cursor_fault(cursor);
  return f.custom(tree);
}

// Reports the first missing field in declaration order, whatever order the members came in. It
// relies on the seen marks, so it is for objects only.
Status RecordReader::check_required() const {
  for (const Field& f : fields_) {
    if (f.required && !f.seen) return std::unexpected(missing_field(f.key));
  }
  return {};
}

// An array is accepted only when the record allows the positional form; otherwise it is a fault of
// type, like a string or null.
Status RecordReader::read(const Value& v) {
  if (v.is_object()) return read_object(v.as_object());
  if (positional_ && v.is_array()) return read_elements(v.as_array());
  return std::unexpected(invalid_type(v, record_name_));
}

// Members with unknown keys are passed over, even when repeated. Fields read before a fault have
// already been written, so after a failure the outputs may be partly filled.
Status RecordReader::read_object(const Object& members) {
  std::size_t next = 0;
  for (const Member& member : members) {
    Field* f = find_field(member.key, next);
    if (!f) continue;
    if (auto s = meet(*f); !s) return s;
    if (auto s = read_field(*f, member.value); !s) return s;
  }
  return check_required();
}

Status RecordReader::read(Cursor& cursor) {
  Type type;
  if (!cursor.next_type(type)) return cursor_fault(cursor);
  // Any other form (a positional one, a fault of type) is read and worded as a tree.
  if (type != Type::object) {
    Value tree;
    if (!parse_value(cursor, tree, DuplicateKeys::refuse)) return cursor_fault(cursor);
    return read(tree);
  }
  bool more = false;
  if (!cursor.begin_object(more)) return cursor_fault(cursor);
  std::size_t next = 0;
  std::vector<std::string> unknown_keys;  // to refuse one given twice
  while (more) {
    std::string_view key;
    if (!cursor.read_key(key)) return cursor_fault(cursor);
    Field* f = find_field(key, next);
    // Checked before the colon is read, the order parse() uses too, so a repeated key is reported
    // ahead of a fault later in the same member. The fault is raised through the cursor rather
    // than meet(), so it becomes the cursor's own error.
    if (f ? f->seen : std::ranges::find(unknown_keys, key) != unknown_keys.end()) {
      cursor.fail_duplicate(key);
      return cursor_fault(cursor);
    }
    // Copied now, since the key's view ends with the cursor's next call, read_colon().
    if (!f) unknown_keys.emplace_back(key);
    if (!cursor.read_colon()) return cursor_fault(cursor);
    if (f) {
      f->seen = true;
      if (auto s = read_field(*f, cursor); !s) return s;
    } else {
      // An unknown member still has to be read to bring the cursor to the next one, so bad grammar
      // or a repeated key inside it fails the record.
      Value skipped;
      if (!parse_value(cursor, skipped, DuplicateKeys::refuse)) return cursor_fault(cursor);
    }
    if (!cursor.after_member(more)) return cursor_fault(cursor);
  }
  return check_required();
}

Status RecordReader::read_elements(std::span<const Value> items) {
  // A lambda, so the text is built only when there is a fault. With the name "point" and three
  // fields, four items give "invalid length 4, expected point with 3 elements".
  auto wanted = [&] { return fmt::format("{} with {} elements", record_name_, fields_.size()); };
  if (items.size() > fields_.size()) return std::unexpected(invalid_length(items.size(), wanted()));
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i < items.size()) {
      if (auto s = read_field(fields_[i], items[i]); !s) return s;
    } else if (fields_[i].required || tail_ == Tail::every_field_written) {
      return std::unexpected(invalid_length(items.size(), wanted()));
    }
  }
  return {};
}

}  // namespace velmora::json
