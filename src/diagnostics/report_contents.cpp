/*
 * Builds the two texts a report takes from disk or from a crash record. The log path reads the old
 * file, then the current one, joins them in that order and cuts from the front, so the newest
 * lines survive. Each file is checked for UTF-8 on its own, so a damaged one doesn't cost the
 * other.
 */
#include "diagnostics/report_contents.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/unicode.h"
#include "diagnostics/log_format.h"
#include "diagnostics/program_log.h"
#include "diagnostics/report.h"

namespace velmora {
namespace {

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The whole file when it can be read and is UTF-8, else nothing.
std::string read_log_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !unicode::is_valid_utf8(text)) return {};
  return text;
}

}  // namespace

std::string cut_log_tail(std::string joined) {
  if (joined.size() <= report_log_max_bytes) return joined;
  // With 41,000 bytes joined, start is 40; if the next line feed is at 59, the text kept begins at
  // 60 and is 40,940 bytes long.
  std::size_t start = joined.size() - report_log_max_bytes;
  while (start < joined.size() && is_continuation_byte(joined[start]))
    ++start;
  if (const std::size_t line_feed = joined.find('\n', start); line_feed != std::string::npos) {
    start = line_feed + 1;
  }
  joined.erase(0, start);
  return joined;
}

std::string read_log_tail(const std::filesystem::path* folder) {
  if (folder == nullptr) return {};
  return cut_log_tail(read_log_file(*folder / old_log_file_name) +
                      read_log_file(*folder / log_file_name));
}

std::string crash_report_text(const Crash& crash) {
  // The time is unsigned in the record but signed for the formatter; without the clamp a huge
  // value would turn negative in the cast.
  constexpr auto latest_ms = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto at = static_cast<std::int64_t>(std::min(crash.at, latest_ms));
  const std::string text =
      "Velmora " + crash.version + " crashed at " + format_log_time(at) + "\n" + crash.error;
  return std::string(unicode::cut_chars(text, report_error_max_chars));
}

}  // namespace velmora
