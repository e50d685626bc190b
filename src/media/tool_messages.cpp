/*
 * Makes the sentences shown when a tool did not start or yt-dlp failed. For a failed run, the
 * output is cut into lines, one line is chosen from the end backwards, and its error prefix and
 * extractor tag are stripped. The helpers pass views into the caller's text, and only the final
 * result is a copy.
 */
#include "media/tool_messages.h"

#include <fmt/format.h>

#include <vector>

#include "core/unicode.h"

namespace velmora {
namespace {

constexpr std::string_view error_prefix = "ERROR:";

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A carriage return is dropped only in front of a line feed: "a\r\nb\r" gives "a" and "b\r".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The last line with the error prefix wins even when other text follows it; only without one does
// the last non-blank line serve, and empty output gets the fixed sentence.
std::string_view last_error_line(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->starts_with(error_prefix)) return *it;
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!unicode::trim_white_space(*it).empty()) return *it;
  }
  return "yt-dlp failed without an error message";
}

// "[extractor] id: message" gives "message"; "[extractor] a sentence: more" stays whole after
// the bracket.
std::string_view without_extractor(std::string_view text) {
  if (!text.starts_with('[')) return text;
  const std::size_t close = text.find("] ", 1);
  if (close == std::string_view::npos) return text;
  const std::string_view rest = text.substr(close + 2);
  const std::size_t colon = rest.find(": ");
  // A space before the colon marks a sentence rather than an id: "[x] abc: Gone" gives "Gone", but
  // "[x] Sign in: now" gives "Sign in: now".
  if (colon == std::string_view::npos ||
      rest.substr(0, colon).find(' ') != std::string_view::npos) {
    return rest;
  }
  return rest.substr(colon + 2);
}

}  // namespace

std::string start_failure_text(std::string_view tool, const ToolStartError& error,
                               std::string_view download_site) {
  // The refusal goes first because nothing was started then, and the process error holds no
  // reason.
  if (error.refusal) return *error.refusal;
  if (error.blocked()) {
    return fmt::format(
        "The system's security policy blocked {}, a part of Velmora. Wait a minute and try "
        "again; if it keeps happening, reinstall Velmora from {} or use Help \u2192 Report a "
        "problem.",
        tool, download_site);
  }
  return fmt::format("Could not start {}: {}", tool, error.process.message());
}

std::string extract_ytdlp_error(std::string_view error_output) {
  std::string_view line = last_error_line(error_output);
  while (line.starts_with(error_prefix))
    line.remove_prefix(error_prefix.size());
  // Trimming comes before the tag is removed, since `without_extractor` expects the bracket as the
  // very first character and "ERROR: [x] ..." leaves a space there.
  return std::string(without_extractor(unicode::trim_white_space(line)));
}

}  // namespace velmora
