/*
 * Checks the two functions that word a media tool's failure as one sentence for the user.
 * extract_ytdlp_error picks one line out of captured stderr text, and start_failure_text words a
 * ToolStartError for a named tool. No tool is run: inputs are literals and the results are
 * compared whole, so a change of wording has to be made here too.
 */
#include "media/tool_messages.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace velmora {
namespace {

TEST(ExtractYtdlpErrorTest, TakesTheLastErrorLineWithoutItsPrefixesAndExtractor) {
  struct Case {
    std::string_view stderr_text;
    std::string_view sentence;
  };
  // The last line that starts with "ERROR:" wins even with plain text after it; without such a
  // line the last non-blank one is used, trimmed. A bracketed extractor goes only when text
  // follows it.
  const Case cases[] = {
      {"ERROR: first\nERROR: [site] abc: second one\nplain line after\n", "second one"},
      {"WARNING: slow down\r\n\r\n  \n", "WARNING: slow down"},
      {"", "yt-dlp failed without an error message"},
      {"\n \n", "yt-dlp failed without an error message"},
      {"ERROR:ERROR: twice", "twice"},
      {"ERROR: [generic]", "[generic]"},
      {"ERROR:", ""},
      {"ERROR: [youtube] dQw4w9WgXcQ: Video unavailable\r\n", "Video unavailable"},
      {"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found",
       "Unable to download webpage: HTTP Error 404: Not Found"},
      {"ERROR: [site] : empty id", "empty id"},
      {"ERROR: no extractor here: fine", "no extractor here: fine"},
      {" ERROR: not at the start", "ERROR: not at the start"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_ytdlp_error(c.stderr_text), c.sentence) << c.stderr_text;
  }
}

TEST(StartFailureTextTest, NamesTheToolAndWhyItDidNotStart) {
  const std::string_view site = "https://downloads.velmora.test/";
  EXPECT_EQ(
      start_failure_text("yt-dlp", ToolStartError{{ProcessFault::not_found, ENOENT}, {}}, site),
      "Could not start yt-dlp: No such file or directory");
  EXPECT_EQ(start_failure_text("ffmpeg",
                               ToolStartError{{ProcessFault::blocked_by_policy, EACCES}, {}}, site),
            "The system's security policy blocked ffmpeg, a part of Velmora. Wait a minute and "
            "try again; if it keeps happening, reinstall Velmora from "
            "https://downloads.velmora.test/ or use Help \u2192 Report a problem.");
  // A message carried by the error is shown as it stands, without the tool's name or the site.
  EXPECT_EQ(start_failure_text("yt-dlp", ToolStartError{{}, "The proxy is broken."}, site),
            "The proxy is broken.");
}

}  // namespace
}  // namespace velmora
