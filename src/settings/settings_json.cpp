/*
 * Converts the settings record and its parts between C++ values and JSON. On the way in, each
 * record's read() binds JSON names to fields in a RecordReader and then runs it on the value;
 * nested records, lists and choices are reached through the other read() overloads. On the way
 * out, write_settings drives one Writer through the helpers, each of which writes one complete
 * value and returns the same Writer so the chain can go on. The names in a read() and in its
 * writer have to match for a record to survive the round trip.
 */
#include "settings/settings_json.h"

#include "core/json/parser.h"
#include "core/json/record_reader.h"

namespace velmora {
namespace {

using json::RecordReader;
using json::Status;
using json::Value;
using json::Writer;

// The position of the matched name is cast straight to the enum, so the enumerators must count up
// from 0 in the same order as `names`. On a failed match `out` keeps its old value.
template <class Choice, std::size_t N>
Status read_choice_of(const Value& v, const std::array<std::string_view, N>& names, Choice& out) {
  std::size_t index = 0;
  if (auto s = json::read_choice(v, names, index); !s) return s;
  out = static_cast<Choice>(index);
  return {};
}

// Repeated keys fail at any level, known to the record or not.
const json::ParseOptions strict_options{.duplicates = json::DuplicateKeys::refuse};

// Parses and reads in one go. The duplicate check in strict_options belongs to parsing, which is
// why read_tree, handed an already parsed value, has no options to pass.
template <class T>
std::expected<T, json::Error> read_text(std::string_view text) {
  return json::read_document<T>(text, strict_options,
                                [](const Value& v, T& out) { return read(v, out); });
}

template <class T>
std::expected<T, json::Error> read_tree(const Value& value) {
  // Starts from the record's defaults, which is what absent optional members keep. The half-filled
  // record is discarded if the read fails.
  T out{};
  if (auto s = read(value, out); !s) return std::unexpected(std::move(s.error()));
  return out;
}

Writer& write_category(Writer& out, const Category& c) {
  return out.begin_object()
      .field("id", c.id)
      .field("name", c.name)
      .field("extensions", c.extensions)
      .field("folder", c.folder)
      .end_object();
}

Writer& write_queue(Writer& out, const Queue& q) {
  out.begin_object().field("id", q.id).field("name", q.name);
  out.key("schedule")
      .begin_object()
      .field("start", q.schedule.start)
      .field("stop", q.schedule.stop)
      .field("days", q.schedule.days)
      .end_object();
  // The queue's object is still open here: the helper adds one member to it, and end_object() then
  // closes the queue, not the schedule.
  return write_when_done_action(out, "whenDone", q.when_done).end_object();
}

// The key "profile" is written before the branch, so both arms must supply exactly one value, an
// object or null; otherwise the key would stand without a value.
Writer& write_speed(Writer& out, const Speed& s) {
  out.begin_object().field("limitKbps", s.limit_kbps).key("profile");
  if (s.profile) {
    out.begin_object()
        .field("from", s.profile->from)
        .field("to", s.profile->to)
        .field("limitKbps", s.profile->limit_kbps)
        .end_object();
  } else {
    out.null();
  }
  return out.field("hourlyCapMb", s.hourly_cap_mb).end_object();
}

Writer& write_proxy(Writer& out, const Proxy& p) {
  return out.begin_object()
      .field("mode", proxy_mode_name(p.mode))
      .field("host", p.host)
      .field("port", p.port)
      .field("user", p.user)
      .end_object();
}

// Both layouts go through the same write_settings overload, so they differ in layout and not in
// members or order.
std::string write_in(json::Layout layout, const Settings& settings) {
  Writer out(layout);
  write_settings(out, settings);
  return out.take();
}

}  // namespace

Status read(const Value& v, DoubleClickAction& out) {
  return read_choice_of(v, double_click_action_names, out);
}
Status read(const Value& v, ProxyMode& out) {
  return read_choice_of(v, proxy_mode_names, out);
}
Status read(const Value& v, WhenDoneAction& out) {
  return read_choice_of(v, when_done_action_names, out);
}

namespace {

// One binding list serves both forms, so the settings file and the pipe cannot drift apart in
// names. The order of the calls matters: in the positional form the second array value goes to
// `extensions`, so a new member belongs at the end.
Status read_catch_rules_record(const Value& v, CatchRules& out, bool positional) {
  RecordReader r("struct CatchRules");
  r.optional("enabled", out.enabled)
      .optional("extensions", out.extensions)
      .optional("minSize", out.min_size)
      .optional("skipSites", out.skip_sites);
  if (positional) r.allow_positional();
  return r.read(v);
}

}  // namespace

Status read(const Value& v, CatchRules& out) {
  // Without the positional form, an array given for "catch" in a settings record is refused.
  return read_catch_rules_record(v, out, false);
}

Status read_wire_catch_rules(const Value& v, CatchRules& out) {
  return read_catch_rules_record(v, out, true);
}

Status read(const Value& v, Category& out) {
  RecordReader r("struct Category");
  r.required("id", out.id)
      .required("name", out.name)
      .required("extensions", out.extensions)
      .optional("folder", out.folder);
  return r.read(v);
}

// Ranges are not checked here: a start of 1500 reads without error, and clean_settings later
// resets it.
Status read(const Value& v, Schedule& out) {
  RecordReader r("struct Schedule");
  r.optional("start", out.start).optional("stop", out.stop).optional("days", out.days);
  return r.read(v);
}

Status read(const Value& v, Queue& out) {
  RecordReader r("struct Queue");
  r.required("id", out.id)
      .required("name", out.name)
      .optional("schedule", out.schedule)
      .optional("whenDone", out.when_done);
  return r.read(v);
}

Status read(const Value& v, SpeedProfile& out) {
  RecordReader r("struct SpeedProfile");
  r.required("from", out.from).required("to", out.to).required("limitKbps", out.limit_kbps);
  return r.read(v);
}

// The profile as a whole may be absent or null, but once an object is given, the SpeedProfile
// reader demands all three of its members.
Status read(const Value& v, Speed& out) {
  RecordReader r("struct Speed");
  r.optional("limitKbps", out.limit_kbps)
      .optional("profile", out.profile)
      .optional("hourlyCapMb", out.hourly_cap_mb);
  return r.read(v);
}

Status read(const Value& v, Proxy& out) {
  RecordReader r("struct Proxy");
  r.optional("mode", out.mode)
      .optional("host", out.host)
      .optional("port", out.port)
      .optional("user", out.user);
  return r.read(v);
}

// Every member beyond the first two is optional, so a text lacking some of them still loads with
// defaults. A new member should be optional too, or settings saved before it existed would be
// refused. It also needs a line in write_settings, or its value would be lost at the next save.
Status read(const Value& v, Settings& out) {
  RecordReader r("struct Settings");
  r.required("connections", out.connections)
      .required("maxConcurrent", out.max_concurrent)
      .optional("downloadDir", out.download_dir)
      .optional("catch", out.catch_rules)
      .optional("catchAsk", out.catch_ask)
      .optional("doubleClick", out.double_click)
      .optional("categories", out.categories)
      .optional("queues", out.queues)
      .optional("speed", out.speed)
      .optional("clipboard", out.clipboard)
      .optional("proxy", out.proxy)
      .optional("userAgent", out.user_agent)
      .optional("nameTemplate", out.name_template)
      .optional("ytdlpAutoUpdate", out.ytdlp_auto_update)
      .optional("defenderScan", out.defender_scan)
      .optional("closeToTray", out.close_to_tray)
      .optional("startWithWindows", out.start_with_windows)
      .optional("notify", out.notify)
      .optional("theme", out.theme)
      .optional("language", out.language)
      .optional("autoUpdate", out.auto_update)
      .optional("skipVersion", out.skip_version);
  return r.read(v);
}

std::expected<Settings, json::Error> read_settings(std::string_view text) {
  return read_text<Settings>(text);
}

std::expected<Settings, json::Error> read_settings_value(const Value& value) {
  return read_tree<Settings>(value);
}

std::expected<CatchRules, json::Error> read_catch_rules(std::string_view text) {
  return read_text<CatchRules>(text);
}

// The caller must have an object open, since this writes a key with its value and neither opens
// nor closes anything.
Writer& write_when_done_action(Writer& out, std::string_view key, WhenDoneAction action) {
  return out.field(key, when_done_action_name(action));
}

Writer& write_catch_rules(Writer& out, const CatchRules& rules) {
  return out.begin_object()
      .field("enabled", rules.enabled)
      .field("extensions", rules.extensions)
      .field("minSize", rules.min_size)
      .field("skipSites", rules.skip_sites)
      .end_object();
}

std::string write_catch_rules(const CatchRules& rules) {
  Writer out;
  write_catch_rules(out, rules);
  return out.take();
}

// Each key() call leaves a name waiting for its value, and the helper or begin_array() that
// follows must provide it. The helpers close only what they opened, so after each one the chain is
// back in the settings object.
Writer& write_settings(Writer& out, const Settings& s) {
  out.begin_object()
      .field("connections", s.connections)
      .field("maxConcurrent", s.max_concurrent)
      .field("downloadDir", s.download_dir)
      .key("catch");
  write_catch_rules(out, s.catch_rules)
      .field("catchAsk", s.catch_ask)
      .field("doubleClick", double_click_action_name(s.double_click))
      .key("categories")
      .begin_array();
  // With no categories the loop writes nothing and the member becomes an empty array, not null.
  for (const Category& c : s.categories)
    write_category(out, c);
  out.end_array().key("queues").begin_array();
  for (const Queue& q : s.queues)
    write_queue(out, q);
  out.end_array().key("speed");
  write_speed(out, s.speed).field("clipboard", s.clipboard).key("proxy");
  return write_proxy(out, s.proxy)
      .field("userAgent", s.user_agent)
      .field("nameTemplate", s.name_template)
      .field("ytdlpAutoUpdate", s.ytdlp_auto_update)
      .field("defenderScan", s.defender_scan)
      .field("closeToTray", s.close_to_tray)
      .field("startWithWindows", s.start_with_windows)
      .field("notify", s.notify)
      .field("theme", s.theme)
      .field("language", s.language)
      .field("autoUpdate", s.auto_update)
      .field("skipVersion", s.skip_version)
      .end_object();
}

std::string write_settings(const Settings& settings) {
  return write_in(json::Layout::compact, settings);
}

std::string write_settings_pretty(const Settings& settings) {
  return write_in(json::Layout::pretty, settings);
}

}  // namespace velmora
