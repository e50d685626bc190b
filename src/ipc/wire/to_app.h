#pragma once
// ToApp: the requests that reach the running program over the pipe, from the browser
// extension (through velmora_host) and from a second start. One JSON object per frame body,
// tagged by `type`: ping, probe, download, sendUrl, show, catch or add, each with a 32-bit
// `id` that the reply repeats.
//
// read_to_app takes the object with `type` anywhere among its members, or the positional
// form (an array of the tag and then the fields in order, where only fields with a default
// may be left off at the end); it refuses a repeated `type` or known key, a missing required
// field, null where the field is not optional, a value of another JSON type, an integer
// outside its width or written with a fraction or exponent, more than 127 levels of nesting,
// and anything but white space after the value. Unknown keys are skipped with their values.
// write_to_app writes the compact object: `type` first, then every field in order, absent
// values as null, an empty cookie list as []. Links, folders and ids are not checked here.
// Plain data; pure functions, any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cookie.h"
#include "core/json/error.h"

namespace velmora::ipc {

// The extension announces itself.
struct Ping {
  std::uint32_t id = 0;
  std::uint32_t version = 0;  // the sender's protocol version; nothing depends on it
  friend bool operator==(const Ping&, const Ping&) = default;
};

// List the download choices of a link.
struct Probe {
  std::uint32_t id = 0;
  std::string url;
  std::string page_url;  // required here, unlike in SendUrl and Catch
  std::vector<Cookie> cookies;
  friend bool operator==(const Probe&, const Probe&) = default;
};

// Start one choice of an earlier probe.
struct Download {
  std::uint32_t id = 0;
  std::string probe_id;
  std::string option_id;
  std::optional<std::uint32_t> mp3_bitrate;  // kbit/s
  bool force = false;                        // add even when it is already in the list
  friend bool operator==(const Download&, const Download&) = default;
};

// Hand a link to the window.
struct SendUrl {
  std::uint32_t id = 0;
  std::string url;
  std::optional<std::string> page_url;
  std::vector<Cookie> cookies;
  friend bool operator==(const SendUrl&, const SendUrl&) = default;
};

// Bring the window forward.
struct Show {
  std::uint32_t id = 0;
  friend bool operator==(const Show&, const Show&) = default;
};

// The browser was about to download a file; the program may take it over.
struct Catch {
  std::uint32_t id = 0;
  std::string url;
  std::optional<std::string> page_url;
  std::optional<std::string> file_name;
  std::optional<std::uint64_t> size;  // bytes
  std::optional<std::string> mime;
  std::vector<Cookie> cookies;
  friend bool operator==(const Catch&, const Catch&) = default;
};

// Add a link (a second start's command line).
struct Add {
  std::uint32_t id = 0;
  std::string url;
  std::optional<std::string> folder;
  bool start = false;  // true: download at once; false: open the link in the window
  friend bool operator==(const Add&, const Add&) = default;
};

using ToApp = std::variant<Ping, Probe, Download, SendUrl, Show, Catch, Add>;

std::expected<ToApp, json::Error> read_to_app(std::string_view body);

// Cannot fail: every value of these records has a JSON form.
std::string write_to_app(const ToApp& request);

// The request's `id`.
std::uint32_t request_id(const ToApp& request);

}  // namespace velmora::ipc
