/*
 * Covers the two halves of robots.txt handling. parse_robots_txt reduces the text to a list of
 * disallow rules that concern this program, and robots_disallows tests a link's path against such
 * a list. The parser keeps rules as written, trailing stars included; the stars are dropped when
 * matching.
 */
#include "grabber/robots_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Rules = std::vector<std::string>;

TEST(RobotsTxt, KeepsTheDisallowLinesOfTheGroupsForEveryoneOrThisProgram) {
  struct Case {
    const char* name;
    const char* text;
    Rules rules;
  };
  // Agent lines in a row form one group, which counts if one of them is "*" or names this program.
  // A rule line, even an allow, closes the run, so the next agent line starts afresh; a line
  // without a colon does not close it.
  const Case cases[] = {
      {"all agents", "User-agent: *\nDisallow: /private\n", {"/private"}},
      {"another crawler only", "User-agent: Otherbot\nDisallow: /o\n", {}},
      {"this program in any case", "User-agent: VelMora-Crawler/1.0\nDisallow: /v", {"/v"}},
      {"agent lines in a row share a group",
       "User-agent: otherbot\nUser-agent: *\nDisallow: /a\nDisallow: /b*\n",
       {"/a", "/b*"}},
      {"another line starts a new group",
       "User-agent: *\nDisallow: /a\nUser-agent: otherbot\nDisallow: /b\n",
       {"/a"}},
      {"an allow line ends the agent lines too",
       "User-agent: *\nAllow: /x\nUser-agent: otherbot\nDisallow: /y\n",
       {}},
      {"a line without colon changes nothing",
       "User-agent: *\nnonsense\nUser-agent: otherbot\nDisallow: /n\n",
       {"/n"}},
      {"an empty agent keeps the group", "User-agent: *\nUser-agent:\nDisallow: /e\n", {"/e"}},
      {"an empty disallow adds nothing", "User-agent: *\nDisallow:\nDisallow: /x\n", {"/x"}},
      {"rules before any agent", "Disallow: /z\n", {}},
      {"comments, carriage returns, key case and blanks",
       "# site rules\r\nUSER-AGENT : *  # all\r\nDisAllow:  /c d # note \r\n",
       {"/c d"}},
      {"groups in file order",
       "User-agent: velmora\nDisallow: /1\n\nUser-agent: otherbot\nDisallow: /2\n"
       "User-agent: *\nDisallow: /3\n",
       {"/1", "/3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_robots_txt(c.text), c.rules) << c.name;
  }
}

TEST(RobotsTxt, RulesArePathPrefixesWithTrailingStarsIgnored) {
  struct Case {
    Rules rules;
    const char* link;
    bool disallowed;
  };
  // A lone star shrinks to an empty prefix and so blocks the whole site, whereas an empty list
  // blocks nothing. Matching is case-sensitive and starts at the beginning of the path.
  const Case cases[] = {
      {{"/private"}, "http://h.org/private", true},
      {{"/private"}, "http://h.org/privateer/page.html", true},
      {{"/private*"}, "http://h.org/private/x", true},
      {{"/private"}, "http://h.org/public/private", false},
      {{"/Private"}, "http://h.org/private", false},
      {{"*"}, "http://h.org/anything", true},
      {{"/a%20b"}, "http://h.org/a%20b/c", true},
      {{"/search?q"}, "http://h.org/search?q=1", false},  // the query is not matched
      {{}, "http://h.org/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(robots_disallows(c.rules, *Url::parse(c.link)), c.disallowed) << c.link;
  }
}

}  // namespace
}  // namespace velmora
