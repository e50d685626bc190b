/*
 * Checks the command line parser through a table: each row's arguments are parsed, the resulting
 * variant is flattened to one line of text and compared with the expected line. One string thus
 * covers the kind of result, its message and the link's fields. The check for a minimized start is
 * a separate function with a test of its own.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// What a parse gave, as one line: "help", "plain", "wrong: <message>" or
// "link: <url> | <folder or -> | <start>".
std::string describe(const CommandLine& result) {
  if (std::holds_alternative<HelpAsked>(result)) return "help";
  if (std::holds_alternative<PlainStart>(result)) return "plain";
  if (auto* wrong = std::get_if<WrongArguments>(&result)) return "wrong: " + wrong->message;
  // The last kind is taken without a test; std::get throws if the variant holds something else, so
  // a kind added later fails loudly here.
  const auto& link = std::get<LinkGiven>(result);
  return "link: " + link.url + " | " + link.folder.value_or("-") + " | " +
         (link.start ? "start" : "open");
}

// The views point at string literals, which live as long as the program.
struct ParseCase {
  std::vector<std::string_view> args;
  std::string_view expected;
};

TEST(CommandLineTest, EveryFormOfTheCommandLine) {
  // Rows leave out the program's name. They also fix the precedence: the later of two links wins,
  // --add takes the next argument even if it looks like an option, and help beats a bad link but
  // not an unknown option. Spaces around links and folders are dropped, and a blank folder counts
  // as none.
  const ParseCase cases[] = {
      {{}, "plain"},
      {{"--minimized"}, "plain"},
      {{"https://a.example/f.zip"}, "link: https://a.example/f.zip | - | open"},
      {{"--add", "https://a.example/f.zip"}, "link: https://a.example/f.zip | - | open"},
      {{"-a", "  https://a.example/f.zip \t", "-s"}, "link: https://a.example/f.zip | - | start"},
      {{"-a", "https://a.example/x", "-f", " /tmp/d ", "--start", "--start"},
       "link: https://a.example/x | /tmp/d | start"},
      {{"-a", "https://a.example/x", "--folder", "   "}, "link: https://a.example/x | - | open"},
      {{"http://one.example/", "http://two.example/"}, "link: http://two.example/ | - | open"},
      {{"--add", "HTTPS://a.example/"}, "wrong: Only http:// and https:// links can be added."},
      {{"HTTPS://a.example/"}, "wrong: Unexpected argument HTTPS://a.example/. See velmora --help"},
      {{"--add", "-s"}, "wrong: Only http:// and https:// links can be added."},
      {{"--add", ""}, "wrong: Only http:// and https:// links can be added."},
      {{"--add"}, "wrong: --add needs a link"},
      {{"https://a.example/", "-f"}, "wrong: --folder needs a folder"},
      {{"--folder", "/tmp"}, "wrong: --folder and --start need --add <url>"},
      {{"-s"}, "wrong: --folder and --start need --add <url>"},
      {{"--Start"}, "wrong: Unknown option --Start. See velmora --help"},
      {{"-"}, "wrong: Unknown option -. See velmora --help"},
      {{"--"}, "wrong: Unknown option --. See velmora --help"},
      {{""}, "wrong: Unexpected argument . See velmora --help"},
      {{"/tmp"}, "wrong: Unexpected argument /tmp. See velmora --help"},
      {{"--help"}, "help"},
      {{"/?"}, "help"},
      {{"-h", "--add", "ftp://x"}, "help"},
      {{"--help", "--bogus"}, "wrong: Unknown option --bogus. See velmora --help"},
      {{"--add", "https://a.example/\xff"}, "wrong: Arguments must be UTF-8 text."},
  };
  for (const ParseCase& c : cases) {
    std::string shown;
    // Brackets keep empty and padded arguments visible in a failure: --add with an empty link
    // shows as [--add][].
    for (auto a : c.args)
      shown += "[" + std::string(a) + "]";
    EXPECT_EQ(describe(parse_command_line(c.args)), c.expected) << shown;
  }
}

TEST(CommandLineTest, MinimizedOnlyWhenSpelledExactly) {
  // Here the program's name comes first, unlike in the table above, and the flag is found after
  // other arguments.
  std::vector<std::string_view> yes{"velmora", "-a", "https://x/", "--minimized"};
  std::vector<std::string_view> other_case{"velmora", "--Minimized"};
  // The whole argument must match, so a value added to the flag makes it a different one.
  std::vector<std::string_view> with_value{"velmora", "--minimized=1"};
  EXPECT_TRUE(started_minimized(yes));
  EXPECT_FALSE(started_minimized(other_case));
  EXPECT_FALSE(started_minimized(with_value));
}

}  // namespace
}  // namespace velmora
