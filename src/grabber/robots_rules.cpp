/*
 * Turns the text of a robots.txt into a list of path prefixes and tests addresses against that
 * list. Parsing is one pass with two flags: whether the current group binds this program, and
 * whether the last usable line named an agent. Keys other than the two it looks for merely end a
 * run of agent lines.
 */
#include "grabber/robots_rules.h"

#include <algorithm>
#include <optional>

#include "core/unicode.h"

namespace velmora {
namespace {

constexpr std::string_view program_agent = "velmora";

// The value is a view into the parsed text and is valid only as long as that text;
// parse_robots_txt copies what it keeps.
struct RobotsLine {
  std::string key;  // lower case
  std::string_view value;
};

std::optional<RobotsLine> split_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = unicode::trim_white_space(line.substr(0, line.find('#')));
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return RobotsLine{unicode::ascii_lowercase(unicode::trim_white_space(line.substr(0, colon))),
                    unicode::trim_white_space(line.substr(colon + 1))};
}

bool names_this_program(std::string_view agent) {
  return agent == "*" || unicode::ascii_lowercase(agent).find(program_agent) != std::string::npos;
}

}  // namespace

std::vector<std::string> parse_robots_txt(std::string_view text) {
  std::vector<std::string> rules;
  bool applies = false;
  bool in_agent_lines = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further line break, end is the text's size, so start becomes size + 1 and the loop
    // ends after this line.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    auto line = split_line(text.substr(start, end - start));
    start = end + 1;
    if (!line) continue;
    if (line->key == "user-agent") {
      // A match survives into the next line only within one run: "*" followed by another agent
      // still applies, but after a Disallow line it is cleared.
      applies = applies && in_agent_lines;
      if (!line->value.empty() && names_this_program(line->value)) applies = true;
      in_agent_lines = true;
      continue;
    }
    if (line->key == "disallow" && applies && !line->value.empty()) {
      rules.emplace_back(line->value);
    }
    in_agent_lines = false;
  }
  return rules;
}

bool robots_disallows(const std::vector<std::string>& rules, const Url& url) {
  const std::string_view path = url.path();
  for (std::string_view rule : rules) {
    while (rule.ends_with('*'))
      rule.remove_suffix(1);
    if (path.starts_with(rule)) return true;
  }
  return false;
}

}  // namespace velmora
