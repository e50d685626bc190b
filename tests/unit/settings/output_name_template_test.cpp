/*
 * Covers the text helpers for output names: turning a placeholder template into a yt-dlp output
 * template, cleaning and percent-escaping text, and showing a duration. The conversion cleans and
 * escapes both the template and the inserted quality, so a typed percent sign cannot start a
 * yt-dlp field.
 */
#include "settings/output_name_template.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

TEST(OutputNameTemplate, Conversions) {
  struct Case {
    std::string tpl;
    std::string quality;
    std::string result;
  };
  // An empty quality takes its brackets with it, and a template with nothing left falls back to
  // the title, plus the quality if there is one. Unknown or unclosed placeholders stay as plain
  // text.
  const Case cases[] = {
      {"{title} ({quality})", "1080p", "%(title).150B (1080p).%(ext)s"},
      {"{title} ({quality})", "", "%(title).150B.%(ext)s"},
      {"", "720p", "%(title).150B (720p).%(ext)s"},
      {" \t\u3000 ", "720p", "%(title).150B (720p).%(ext)s"},
      {"{quality}", "", "%(title).150B.%(ext)s"},
      {"{uploader} - {title}", "", "%(uploader,channel|Unknown).80B - %(title).150B.%(ext)s"},
      {"{date} {title} [{quality}]", "", "%(upload_date>%Y-%m-%d|)s %(title).150B.%(ext)s"},
      {"{site}/{id}", "", "%(extractor_key)s%(id)s.%(ext)s"},
      {"50% {title}", "", "50%% %(title).150B.%(ext)s"},
      {"a/b: {title}?", "", "ab %(title).150B.%(ext)s"},
      {"{Title} {foo}", "", "{Title} {foo}.%(ext)s"},
      {"{title", "", "{title.%(ext)s"},
      {"{title}...", "", "%(title).150B.%(ext)s"},
      {"{title} ({quality})", "50%", "%(title).150B (50%%).%(ext)s"},
      {"{title} ({quality})", "4K: \"HDR\"", "%(title).150B (4K HDR).%(ext)s"},
      {"{a{title}}", "", "{a{title}}.%(ext)s"},
      {"{}", "", "{}.%(ext)s"},
      {"x    y\x01\x7f\u0085 .%(ext)s", "", "x y .%%(ext)s.%(ext)s"},
      {"...", "", "%(title).150B.%(ext)s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_ytdlp_template(c.tpl, c.quality), c.result) << c.tpl << " / " << c.quality;
  }
}

TEST(OutputNameTemplate, CleaningKeepsOtherCharacters) {
  EXPECT_EQ(clean_template_text("Ünïcödé — ok\u00a0 é"), "Ünïcödé — ok\u00a0 é");
  // U+0080 and U+009F are control characters and go; U+00A0, the next code point, is a no-break
  // space and stays.
  EXPECT_EQ(clean_template_text("a\u0080b\u009fc\u00a0"), "abc\u00a0");
  EXPECT_EQ(escape_percent("%%"), "%%%%");
}

TEST(OutputNameTemplate, FormatDuration) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Rounding comes before the split, so 3599.6 becomes 3600 and shows 1h00m00s, not 59m60s. 1e30
  // is capped at 18446744073709551615 seconds, the largest unsigned 64-bit value, which is
  // 5124095576030431 hours and 15 seconds.
  for (const Case& c : {Case{0, "0s"}, Case{59.4, "59s"}, Case{59.5, "1m00s"}, Case{61, "1m01s"},
                        Case{600, "10m00s"}, Case{3599.6, "1h00m00s"}, Case{3725, "1h02m05s"},
                        Case{90061, "25h01m01s"}, Case{-5, "0s"}, Case{0.5, "1s"},
                        Case{std::numeric_limits<double>::quiet_NaN(), "0s"},
                        Case{1e30, "5124095576030431h00m15s"}}) {
    EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
}  // namespace velmora
