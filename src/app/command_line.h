#pragma once
// The program's command line: the options a user or a script may give, the usage text, and the
// parse into one of four outcomes. Options are whole arguments compared byte for byte and
// case-sensitively; a bare argument starting with "http://" or "https://" is a link. The parse is
// pure: it prints nothing and touches nothing, so it may run before anything else exists.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

// Printed for --help, -h and /? (printing adds the final line feed).
extern const std::string_view usage_text;

struct HelpAsked {};
struct WrongArguments {
  std::string message;  // one line for standard error
};
struct PlainStart {};
struct LinkGiven {
  std::string url;                    // trimmed, http:// or https://
  std::optional<std::string> folder;  // trimmed; none when blank
  bool start = false;
};

using CommandLine = std::variant<HelpAsked, WrongArguments, PlainStart, LinkGiven>;

// `args` without the program's own path.
CommandLine parse_command_line(std::span<const std::string_view> args);

// True when one of `args` (the program path included) is exactly "--minimized".
bool started_minimized(std::span<const std::string_view> args);

}  // namespace velmora
