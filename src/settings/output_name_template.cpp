/*
 * Builds a yt-dlp output template from the user's short one, and formats durations. expand() walks
 * the text brace by brace: literal pieces and the quality label go through clean_template_text(),
 * while known fields are inserted as yt-dlp directives and must skip it, because doubling their
 * percent signs would turn them into plain text. to_ytdlp_template() then tidies gaps left by
 * empty values and adds the extension last, so no tidying step can touch it.
 */
#include "settings/output_name_template.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/unicode.h"

namespace velmora {
namespace {

// Takes an unsigned char so that bytes of multi-byte UTF-8 characters, 0x80 and above, do not turn
// negative and pass for control characters.
bool is_forbidden_ascii(unsigned char c) {
  return c < 0x20 || c == 0x7F ||
         std::string_view(R"("*/:<>?\|)").find(static_cast<char>(c)) != std::string_view::npos;
}

// U+0080..U+009F are the two-byte sequences C2 80 .. C2 9F.
bool is_c1_control_at(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// The title and uploader are cut by bytes, not characters (the "B" conversion), since file systems
// commonly limit names in bytes. An unknown name gets its braces back and is cleaned like other
// literal text.
std::string placeholder(std::string_view name, std::string_view quality) {
  if (name == "title") return "%(title).150B";
  if (name == "uploader") return "%(uploader,channel|Unknown).80B";
  if (name == "date") return "%(upload_date>%Y-%m-%d|)s";
  if (name == "site") return "%(extractor_key)s";
  if (name == "id") return "%(id)s";
  if (name == "quality") return clean_template_text(quality);
  return clean_template_text(fmt::format("{{{}}}", name));
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // Moves past the inserted text, so one call never looks at its own output again and a
    // replacement containing `from` cannot loop forever.
    at += to.size();
  }
}

// The placeholders replaced, literal text cleaned.
std::string expand(std::string_view tpl, std::string_view quality) {
  std::string out;
  while (true) {
    std::size_t open = tpl.find('{');
    if (open == std::string_view::npos) {
      out += clean_template_text(tpl);
      return out;
    }
    out += clean_template_text(tpl.substr(0, open));
    // With no closing brace the rest, brace included, is literal text and ends the expansion.
    std::size_t close = tpl.find('}', open + 1);
    if (close == std::string_view::npos) {
      out += clean_template_text(tpl.substr(open));
      return out;
    }
    out += placeholder(tpl.substr(open + 1, close - open - 1), quality);
    tpl.remove_prefix(close + 1);
  }
}

}  // namespace

std::string escape_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string clean_template_text(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_c1_control_at(text, i)) {
      // Skips the second byte of the pair too; left behind, it would be a stray continuation byte
      // and the text would no longer be valid UTF-8.
      ++i;
      continue;
    }
    if (!is_forbidden_ascii(static_cast<unsigned char>(text[i]))) kept += text[i];
  }
  return escape_percent(kept);
}

std::string to_ytdlp_template(std::string_view name_template, std::string_view quality) {
  std::string_view tpl = unicode::trim_white_space(name_template);
  if (tpl.empty()) tpl = default_name_template;
  std::string out = expand(tpl, quality);
  // An empty quality leaves its brackets behind.
  replace_all(out, " ()", "");
  // The form with a leading blank went first, so the default template with no quality shrinks from
  // "%(title).150B ()" to "%(title).150B" without a trailing blank.
  replace_all(out, "()", "");
  replace_all(out, "[]", "");
  // One pass only halves a run: four blanks become two, and the next pass makes them one.
  while (out.find("  ") != std::string::npos)
    replace_all(out, "  ", " ");
  out = std::string(unicode::trim_white_space(out));
  while (!out.empty() && (out.back() == '.' || out.back() == ' '))
    out.pop_back();
  // A template such as "{quality}" with an empty label is not blank itself but ends up empty here,
  // so the title stands in.
  if (out.empty()) out = "%(title).150B";
  return out + ".%(ext)s";
}

std::string format_duration(double seconds) {
  constexpr double limit = 18446744073709551616.0;  // 2^64
  double rounded = std::isnan(seconds) ? 0.0 : std::round(std::max(seconds, 0.0));
  // Converting a double of 2^64 or more to uint64_t is undefined, so such values, infinity
  // included, become the largest count instead.
  std::uint64_t count = rounded >= limit ? std::numeric_limits<std::uint64_t>::max()
                                         : static_cast<std::uint64_t>(rounded);
  std::uint64_t hours = count / 3600;
  // 3725 seconds give 1 hour, 3725 / 60 = 62 and 62 % 60 = 2 minutes, and 5 seconds: "1h02m05s".
  // Rounding came first, so 59.5 is shown as "1m00s" and not "60s".
  std::uint64_t minutes = count / 60 % 60;
  std::uint64_t secs = count % 60;
  if (count >= 3600) return fmt::format("{}h{:02}m{:02}s", hours, minutes, secs);
  if (minutes != 0) return fmt::format("{}m{:02}s", minutes, secs);
  return fmt::format("{}s", secs);
}

}  // namespace velmora
