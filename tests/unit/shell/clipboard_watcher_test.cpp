/*
 * Feeds whole clipboard texts to clipboard_link_candidate and compares the link it returns,
 * covering outer whitespace, scheme spelling, inner whitespace and length.
 */
#include "shell/clipboard_watcher.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(ClipboardWatcherTest, OnlyOneWebLinkIsACandidate) {
  // The prefix is 18 bytes, so the tail is 4077 and the link is exactly 4095 bytes, which is still
  // accepted; the extra "y" makes 4096 and must give none.
  const std::string long_tail(4095 - std::string("https://a.example/").size(), 'x');
  struct Case {
    std::string text;
    std::optional<std::string> link;
  } cases[] = {
      {"https://a.example/f.zip", "https://a.example/f.zip"},
      {" \n\thttp://a.example/f.zip \r\n", "http://a.example/f.zip"},
      {"\u00a0https://a.example/\u3000", "https://a.example/"},
      {"HTTPS://a.example/f.zip", std::nullopt},
      {"ftp://a.example/f.zip", std::nullopt},
      {"https://a.example/a b.zip", std::nullopt},
      {"https://a.example/a\u2028b", std::nullopt},
      {"https://a.example/1\nhttps://a.example/2", std::nullopt},
      {"https://a.example/" + long_tail, "https://a.example/" + long_tail},
      {"https://a.example/" + long_tail + "y", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clipboard_link_candidate(c.text), c.link) << c.text.substr(0, 60);
  }
}

}  // namespace
}  // namespace velmora
