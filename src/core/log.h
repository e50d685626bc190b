#pragma once
// The program log as every layer sees it: one call that hands a line to
// whatever sink the program installed. The diagnostics layer installs the
// real log file at start-up; until then (and in tests that install nothing)
// lines go to standard error. Safe to call from any thread; the sink is
// called outside any lock of this file and must be thread-safe itself.

#include <cstdint>
#include <functional>
#include <string_view>

namespace velmora {

enum class LogLevel : std::uint8_t { info, error, crash };

// "info", "error" or "crash".
std::string_view log_level_name(LogLevel level);

using LogSink = std::function<void(LogLevel, std::string_view text)>;

// Replaces the sink and hands back the one it replaces; an empty function restores standard
// error.
LogSink set_log_sink(LogSink sink);

void log_line(LogLevel level, std::string_view text);

inline void log_info(std::string_view text) {
  log_line(LogLevel::info, text);
}
inline void log_error(std::string_view text) {
  log_line(LogLevel::error, text);
}

}  // namespace velmora
