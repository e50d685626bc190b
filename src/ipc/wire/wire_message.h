#pragma once
// What the request and reply records of the pipe share: strict JSON of at most 127 levels;
// the object form, tagged by a member `type` anywhere among the members, and the positional
// form, an array of the tag and then the fields in order; unknown keys skipped, known keys
// refused when repeated; writers put `type` first and every field after it in order, absent
// values as null.
//
// Each record is described once, as a list of fields handed to a visitor, by an overload
// `describe(visitor, record)` found by argument-dependent lookup, and the readers and writers
// here walk that list. Internal to src/ipc; pure functions, any thread.

#include <concepts>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/json/parser.h"
#include "core/json/record_reader.h"
#include "core/json/writer.h"
#include "settings/catch_rules.h"

namespace velmora::ipc {

enum class Presence : std::uint8_t { required, optional };

// A record type, also when it is const.
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// Declares the fields to a json::RecordReader.
class FieldReader {
 public:
  explicit FieldReader(json::RecordReader& reader) : reader_(reader) {}

  template <class T>
  FieldReader& operator()(std::string_view key, T& out, Presence presence) {
    if (presence == Presence::required) {
      reader_.required(key, out);
    } else {
      reader_.optional(key, out);
    }
    return *this;
  }
  // Catch rules travel in their wire form (positional too); null is refused.
  FieldReader& operator()(std::string_view key, CatchRules& out, Presence presence);
  // As above, with null meaning none.
  FieldReader& operator()(std::string_view key, std::optional<CatchRules>& out, Presence presence);

 private:
  json::RecordReader& reader_;
};

// Writes the fields as members of the object being written.
class FieldWriter {
 public:
  explicit FieldWriter(json::Writer& writer) : writer_(writer) {}

  template <class T>
  FieldWriter& operator()(std::string_view key, const T& value, Presence) {
    writer_.field(key, value);
    return *this;
  }
  FieldWriter& operator()(std::string_view key, const CatchRules& rules, Presence);
  FieldWriter& operator()(std::string_view key, const std::optional<CatchRules>& rules, Presence);

 private:
  json::Writer& writer_;
};

// Strict JSON text, at most 127 levels; repeated keys are left to the record readers.
std::expected<json::Value, json::Error> parse_message(std::string_view body);

// The variant named by a message: the object's `type`, or the array's first element.
std::expected<std::size_t, json::Error> read_message_tag(const json::Value& message,
                                                         std::span<const std::string_view> tags,
                                                         std::string_view enum_name);

// Reads a record described by describe(): from an object's members, or from an array of its
// fields when `positional` is given; `skip` leading elements (a tag) are passed over.
template <class Record>
json::Status read_described(const json::Value& value, std::string_view record_name, Record& out,
                            std::optional<json::RecordReader::Tail> positional,
                            std::size_t skip = 0) {
  json::RecordReader reader(record_name);
  FieldReader fields(reader);
  describe(fields, out);
  if (positional) reader.allow_positional(*positional);
  if (positional && value.is_array())
    return reader.read_elements(std::span(value.as_array()).subspan(skip));
  return reader.read(value);
}

// Writes a record described by describe() as one object, `tag` first when given.
template <class Record>
void write_described(json::Writer& writer, const Record& record,
                     std::optional<std::string_view> tag = std::nullopt) {
  writer.begin_object();
  if (tag) writer.field("type", *tag);
  FieldWriter fields(writer);
  describe(fields, record);
  writer.end_object();
}

// The alternative `index` of `Variant`, default-constructed.
template <class Variant, std::size_t... I>
Variant variant_at(std::size_t index, std::index_sequence<I...>) {
  Variant out;
  ((index == I ? (out.template emplace<I>(), true) : false) || ...);
  return out;
}
template <class Variant>
Variant variant_at(std::size_t index) {
  return variant_at<Variant>(index, std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// Reads a whole message of a tagged variant; `read_record(message, record)` reads the
// fields of the alternative the tag names.
template <class Variant, class ReadRecord>
std::expected<Variant, json::Error> read_tagged(std::string_view body,
                                                std::span<const std::string_view> tags,
                                                std::string_view enum_name,
                                                ReadRecord&& read_record) {
  auto message = parse_message(body);
  if (!message) return std::unexpected(std::move(message.error()));
  auto index = read_message_tag(*message, tags, enum_name);
  if (!index) return std::unexpected(std::move(index.error()));
  Variant out = variant_at<Variant>(*index);
  auto status = std::visit([&](auto& record) { return read_record(*message, record); }, out);
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}

// Writes a message of a tagged variant, compact.
template <class Variant>
std::string write_tagged(const Variant& message, std::span<const std::string_view> tags) {
  json::Writer writer;
  std::visit([&](const auto& record) { write_described(writer, record, tags[message.index()]); },
             message);
  return writer.take();
}

}  // namespace velmora::ipc
