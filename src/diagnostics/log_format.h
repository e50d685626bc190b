// The shape of a program-log line: "2024-05-01T09:30:00Z [info] text" and a line feed. Times are
// UTC in whole seconds (milliseconds are dropped, not rounded); a time before 1970 is written as
// 1970-01-01T00:00:00Z. Pure functions, async-signal-safe where they write into a FixedBuffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t log_time_size = 20;

// Writes exactly log_time_size characters. Years past 9999 are written as the last second of 9999.
void format_log_time(std::int64_t unix_ms, std::span<char, log_time_size> out) noexcept;
std::string format_log_time(std::int64_t unix_ms);

// Appends one whole line to a std::string or a FixedBuffer. `text` must already be scrubbed and
// hold no line break.
template <class Out>
void append_log_line(Out& out, std::int64_t unix_ms, std::string_view level,
                     std::string_view text) {
  std::array<char, log_time_size> time;
  format_log_time(unix_ms, time);
  out.append(std::string_view(time.data(), time.size()));
  out.append(" [");
  out.append(level);
  out.append("] ");
  out.append(text);
  out.push_back('\n');
}

// Turns every carriage return and every line feed into one blank, so an entry stays one line.
void flatten_line_breaks(std::span<char> text) noexcept;

// flatten_line_breaks for a line that reaches a terminal: every control character (C0, DEL and,
// in valid UTF-8, C1 such as U+009B) becomes one blank, so no escape sequence acts.
void flatten_control_characters(std::string& text);

}  // namespace velmora
