#pragma once
// The JSON form of the settings record and of each of its parts.
//
// Readers take members in any order, skip unknown keys with their values,
// refuse a known key given twice, a value of the wrong JSON type or width, a
// choice name not spelled exactly, `null` where the member is not optional,
// and a missing required member (`connections` and `maxConcurrent` at the top,
// `id`/`name`/`extensions` of a category, `id`/`name` of a queue, all of a
// speed profile). Absent members take the record's defaults (settings.h).
// Values are taken as they stand: no trimming and no clamping. A failed read
// returns only the fault, never a partial record. The text readers also refuse
// any key given twice, known or not, and anything but white space around the
// value.
//
// Writers put every member in its fixed order, absent optional values as
// `null`, in the compact or the pretty layout of core/json/writer.h; both read
// back to an equal record. All functions are pure and thread-safe.

#include <expected>
#include <string>
#include <string_view>

#include "core/json/error.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "settings/catch_rules.h"
#include "settings/settings.h"

namespace velmora {

std::expected<Settings, json::Error> read_settings(std::string_view text);
std::expected<Settings, json::Error> read_settings_value(const json::Value& value);

std::string write_settings(const Settings& settings);
std::string write_settings_pretty(const Settings& settings);
// Writes the record as one value of a document the caller is building.
json::Writer& write_settings(json::Writer& out, const Settings& settings);

std::expected<CatchRules, json::Error> read_catch_rules(std::string_view text);
// The catch rules as the pipe carries them: read(CatchRules) that also takes
// the positional form, an array of up to four values in order.
json::Status read_wire_catch_rules(const json::Value& v, CatchRules& out);
// The compact object {enabled, extensions, minSize, skipSites}.
std::string write_catch_rules(const CatchRules& rules);
json::Writer& write_catch_rules(json::Writer& out, const CatchRules& rules);

// Writes `key` and the action's name as one member of the object being written.
json::Writer& write_when_done_action(json::Writer& out, std::string_view key,
                                     WhenDoneAction action);

// Record readers for the JSON layer (found by argument-dependent lookup, so a
// list or an optional of these reads with the generic overloads).
json::Status read(const json::Value& v, Settings& out);
json::Status read(const json::Value& v, CatchRules& out);
json::Status read(const json::Value& v, Category& out);
json::Status read(const json::Value& v, Queue& out);
json::Status read(const json::Value& v, Schedule& out);
json::Status read(const json::Value& v, Speed& out);
json::Status read(const json::Value& v, SpeedProfile& out);
json::Status read(const json::Value& v, Proxy& out);
json::Status read(const json::Value& v, DoubleClickAction& out);
json::Status read(const json::Value& v, ProxyMode& out);
json::Status read(const json::Value& v, WhenDoneAction& out);

}  // namespace velmora
