/*
 * Fills in the parts of the message reading and writing that are not templates. For a tagged
 * message, read_tagged first has parse_message turn the body into a JSON value, then
 * read_message_tag find which variant alternative it names. Catch rules nested in a record go
 * through the four field overloads, which hand them to the catch-rules reader and writer.
 */
#include "ipc/wire/wire_message.h"

#include "settings/settings_json.h"

namespace velmora::ipc {

FieldReader& FieldReader::operator()(std::string_view key, CatchRules& out, Presence presence) {
  // The callback is stored now and runs when read_described later reads the value, so `out` must
  // still be alive then.
  reader_.field(key, presence == Presence::required,
                [&out](const json::Value& v) { return read_wire_catch_rules(v, out); });
  return *this;
}

FieldReader& FieldReader::operator()(std::string_view key, std::optional<CatchRules>& out,
                                     Presence presence) {
  reader_.field(key, presence == Presence::required, [&out](const json::Value& v) {
    if (v.is_null()) {
      out.reset();
      return json::Status{};
    }
    // emplace() puts default rules in place first, so a failed read leaves `out` filled, not
    // empty.
    return read_wire_catch_rules(v, out.emplace());
  });
  return *this;
}

FieldWriter& FieldWriter::operator()(std::string_view key, const CatchRules& rules, Presence) {
  writer_.key(key);
  write_catch_rules(writer_, rules);
  return *this;
}

FieldWriter& FieldWriter::operator()(std::string_view key, const std::optional<CatchRules>& rules,
                                     Presence presence) {
  // Dereferencing selects the overload for plain rules, so this does not call itself.
  if (rules) return (*this)(key, *rules, presence);
  writer_.field(key, nullptr);
  return *this;
}

std::expected<json::Value, json::Error> parse_message(std::string_view body) {
  return json::parse(
      body, json::ParseOptions{.max_depth = 127, .duplicates = json::DuplicateKeys::keep_all});
}

std::expected<std::size_t, json::Error> read_message_tag(const json::Value& message,
                                                         std::span<const std::string_view> tags,
                                                         std::string_view enum_name) {
  if (!message.is_array()) return json::read_tag(message, "type", tags, enum_name);
  const json::Array& items = message.as_array();
  // front() needs an element, so [] is refused first.
  if (items.empty())
    return std::unexpected(json::invalid_length(0, "a tag followed by the fields"));
  // This is a position in `tags`, which read_tagged uses as the variant index, so both must list
  // the alternatives in the same order.
  std::size_t index = 0;
  if (auto s = json::read_choice(items.front(), tags, index); !s)
    return std::unexpected(std::move(s.error()));
  return index;
}

}  // namespace velmora::ipc
