/*
 * Pins how the system's display name is read from os-release text, with "Linux" as the answer when
 * PRETTY_NAME is missing or empty.
 */
#include "platform/os_version.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(OsVersion, PrettyNameOfOsRelease) {
  struct Case {
    const char* text;
    const char* pretty_name;
  };
  // Double, single and no quotes are accepted, escapes are undone and a carriage return before the
  // newline is dropped.
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 40'", "Fedora Linux 40"},
      {"PRETTY_NAME=Arch", "Arch"},
      {"PRETTY_NAME=\"A \\\"quoted\\\" \\\\ name\"\r\n", "A \"quoted\" \\ name"},
      {"NAME=Something\nVERSION=1", "Linux"},
      {"PRETTY_NAME=\"\"", "Linux"},
      {"XPRETTY_NAME=\"no\"\n#PRETTY_NAME=\"no\"", "Linux"},
      {"", "Linux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_os_release_pretty_name(c.text), c.pretty_name);
  }
}

}  // namespace
}  // namespace velmora
