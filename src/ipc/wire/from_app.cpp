/*
 * Translates the program's replies to and from JSON. Each record has one describe function that
 * lists its keys, members and presence, and reading and writing both work from that list, so the
 * two directions cannot drift apart. read_from_app and write_from_app add the `type` tag, which
 * links a message to its variant alternative through the tags table.
 */
#include "ipc/wire/from_app.h"

#include <array>

#include "ipc/wire/wire_message.h"

namespace velmora::ipc {
namespace {

constexpr auto required = Presence::required;
constexpr auto optional = Presence::optional;
// Used for the nested records and for replies other than pong: an array form has to spell out its
// trailing optional fields as well.
constexpr auto every_field = json::RecordReader::Tail::every_field_written;

// In the variant's order.
constexpr std::array<std::string_view, 7> tags = {"pong",  "formats", "started", "opened",
                                                  "error", "status",  "caught"};

}  // namespace

// The order of the calls is part of the format: it sets the order of the written keys and the
// meaning of each place in an array. Moving a field breaks positional messages.
void describe(auto& v, RecordOf<Pong> auto& r) {
  v("id", r.id, required)("version", r.version, required)("appVersion", r.app_version, required)(
      "catchRules", r.catch_rules, optional);
}

void describe(auto& v, RecordOf<FormatOption> auto& r) {
  v("id", r.id, required)("kind", r.kind, required)("label", r.label, required)(
      "ext", r.ext, required)("codec", r.codec, optional)("sizeEstimate", r.size_estimate,
                                                          optional);
}

void describe(auto& v, RecordOf<Entry> auto& r) {
  v("index", r.index, required)("title", r.title, required)("duration", r.duration, optional);
}

// Both lists are required, so a reply without entries still carries an empty list. Their elements
// go through the FormatOption and Entry overloads below.
void describe(auto& v, RecordOf<Formats> auto& r) {
  v("id", r.id, required)("probeId", r.probe_id, required)("title", r.title, required)(
      "site", r.site, required)("duration", r.duration, optional)("options", r.options, required)(
      "entries", r.entries, required);
}

void describe(auto& v, RecordOf<Started> auto& r) {
  v("id", r.id, required)("downloadId", r.download_id, required)("title", r.title, required);
}

void describe(auto& v, RecordOf<Opened> auto& r) {
  v("id", r.id, required);
}

void describe(auto& v, RecordOf<ErrorReply> auto& r) {
  v("id", r.id, required)("code", r.code, required)("message", r.message, required);
}

// The one reply without a request `id`; a client matches it by the downloadId that a started reply
// gave.
void describe(auto& v, RecordOf<Status> auto& r) {
  v("downloadId", r.download_id, required)("state", r.state, required)("progress", r.progress,
                                                                       optional);
}

// The catch rules are required here, while a pong may lack them.
void describe(auto& v, RecordOf<Caught> auto& r) {
  v("id", r.id, required)("taken", r.taken, required)("catchRules", r.catch_rules, required);
}

// The nested records, found by the list readers and writers.
json::Status read(const json::Value& v, FormatOption& out) {
  return read_described(v, "struct FormatOption", out, every_field);
}

json::Status read(const json::Value& v, Entry& out) {
  return read_described(v, "struct Entry", out, every_field);
}

void write_json(json::Writer& w, const FormatOption& option) {
  write_described(w, option);
}

void write_json(json::Writer& w, const Entry& entry) {
  write_described(w, entry);
}

std::expected<FromApp, json::Error> read_from_app(std::string_view body) {
  // The tag's position in `tags` selects the alternative, so a new reply needs its tag at the same
  // index as its type in FromApp. The lambda is generic and is compiled for each record type.
  return read_tagged<FromApp>(
      body, tags, "internally tagged enum FromApp", [](const json::Value& message, auto& record) {
        // A positional pong may stop before its catch rules; every other reply is whole.
        const bool pong = std::is_same_v<std::remove_cvref_t<decltype(record)>, Pong>;
        return read_described(
            message, "a reply", record,
            pong ? json::RecordReader::Tail::optional_may_be_left_off : every_field, 1);
      });
}

std::string write_from_app(const FromApp& reply) {
  // Started{7, 42, "a"} becomes {"type":"started","id":7,"downloadId":42,"title":"a"}.
  return write_tagged(reply, tags);
}

}  // namespace velmora::ipc
