// The crash record: crash.json in the data folder, one compact JSON object with the keys "at"
// (Unix milliseconds, unsigned), "version" (the program version) and "error" (the crash text,
// scrubbed, at most 8000 characters). There is at most one; a new crash replaces it.
//
// Crash text: "panic in thread 'NAME'" + (" at FILE:LINE" when the place is known) + ": " +
// message, then an empty line and the stack trace. The crash line of the log is the same text
// without the trace. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/error.h"
#include "core/json/value.h"
#include "diagnostics/fixed_buffer.h"

namespace velmora {

inline constexpr std::string_view crash_file_name = "crash.json";
inline constexpr std::size_t crash_text_max_chars = 8000;

struct Crash {
  std::uint64_t at = 0;
  std::string version;
  std::string error;

  bool operator==(const Crash&) const = default;
};

// All three keys are required; other keys are skipped; a known key twice, a value of another
// type (a negative or fractional "at" included) or anything but white space after the object is
// refused.
json::Status read(const json::Value& value, Crash& out);
std::expected<Crash, json::Error> read_crash_json(std::string_view text);
std::string write_crash_json(const Crash& crash);

// Where a crash happened, when the crash says.
struct CrashSite {
  std::string_view file;
  std::uint32_t line = 0;
};

// What a crash tells about itself: its message ("panic" when it carries no text) and its place.
struct CrashInfo {
  std::string_view message;
  std::optional<CrashSite> site;
};

// Appends "panic in thread 'NAME' at FILE:LINE: MESSAGE" to a std::string or a FixedBuffer.
template <class Out>
void append_crash_head(Out& out, std::string_view thread, const CrashInfo& info) {
  out.append("panic in thread '");
  out.append(thread);
  out.push_back('\'');
  if (info.site) {
    out.append(" at ");
    out.append(info.site->file);
    out.push_back(':');
    append_decimal(out, info.site->line);
  }
  out.append(": ");
  out.append(info.message);
}

}  // namespace velmora
