#pragma once
// FromApp: what the running program sends a pipe client, the answer to each request and the
// unasked status of downloads the connection started. One JSON object per frame body, tagged
// by `type`: pong, formats, started, opened, error, status or caught. Every record but
// Status repeats the request's `id`.
//
// read_from_app follows the request reader's rules (to_app.h) with the reply records: types
// and widths are checked, texts such as `kind`, `state` and `code` are taken as they are.
// In the positional form every field must be written (null where it has no value), except
// that a pong may stop before `catchRules`, and catch rules in an array may stop early.
// Absent catch-rule keys take the defaults of make_default_catch_rules. write_from_app writes
// the compact object, `type` first, every field in order, none and non-finite floats as null,
// catch rules with all four keys. Plain data; pure functions, any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/error.h"
#include "ipc/wire/caught_reply.h"
#include "settings/catch_rules.h"

namespace velmora::ipc {

// The program's protocol version, as a pong tells it.
inline constexpr std::uint32_t pipe_protocol_version = 1;

// Answer to ping.
struct Pong {
  std::uint32_t id = 0;
  std::uint32_t version = pipe_protocol_version;
  std::string app_version;
  std::optional<CatchRules> catch_rules;  // the program always sends them
  friend bool operator==(const Pong&, const Pong&) = default;
};

// One download choice of a formats reply.
struct FormatOption {
  std::string id;
  std::string kind;  // "video", "audio" or "file"
  std::string label;
  std::string ext;
  std::optional<std::string> codec;
  std::optional<std::uint64_t> size_estimate;  // bytes
  friend bool operator==(const FormatOption&, const FormatOption&) = default;
};

// One item of a list or playlist.
struct Entry {
  std::uint32_t index = 0;
  std::string title;
  std::optional<double> duration;  // seconds
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Answer to a probe that found something.
struct Formats {
  std::uint32_t id = 0;
  std::string probe_id;
  std::string title;
  std::string site;
  std::optional<double> duration;  // seconds
  std::vector<FormatOption> options;
  std::vector<Entry> entries;
  friend bool operator==(const Formats&, const Formats&) = default;
};

// A download was added.
struct Started {
  std::uint32_t id = 0;
  std::uint64_t download_id = 0;
  std::string title;
  friend bool operator==(const Started&, const Started&) = default;
};

// The link went to the window, or the window was shown.
struct Opened {
  std::uint32_t id = 0;
  friend bool operator==(const Opened&, const Opened&) = default;
};

// The request was refused or failed.
struct ErrorReply {
  std::uint32_t id = 0;
  std::string code;
  std::string message;  // one sentence for the user
  friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

// Unasked: a change of a download this connection started.
struct Status {
  std::uint64_t download_id = 0;
  std::string state;               // a DownloadState name
  std::optional<double> progress;  // 0 to 1
  friend bool operator==(const Status&, const Status&) = default;
};

// Caught (caught_reply.h) answers catch.
using FromApp = std::variant<Pong, Formats, Started, Opened, ErrorReply, Status, Caught>;

std::expected<FromApp, json::Error> read_from_app(std::string_view body);

// Cannot fail; a body over the frame limit is the framing's to refuse.
std::string write_from_app(const FromApp& reply);

}  // namespace velmora::ipc
