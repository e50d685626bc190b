#include "app/command_line.h"

#include <algorithm>

#include "core/unicode.h"

namespace velmora {

const std::string_view usage_text =
    "Velmora command line\n"
    "\n"
    "  velmora --add <url> [--folder <dir>] [--start]\n"
    "      Add a link. Without --start it opens in Velmora so you can pick a quality.\n"
    "      --start    download right away (best quality for video and audio)\n"
    "      --folder   save into this existing folder (default: the category's folder)\n"
    "  velmora --minimized\n"
    "      Start in the tray.\n"
    "  velmora --help\n"
    "      Show this help.\n"
    "\n"
    "Exit codes: 0 done, 1 Velmora refused or failed, 2 wrong arguments.";

namespace {

bool is_web_link(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

WrongArguments wrong(std::string message) {
  return WrongArguments{std::move(message)};
}

// What the arguments asked for, before the final checks.
struct Gathered {
  std::optional<std::string> link;
  std::optional<std::string> folder;
  bool start = false;
  bool help = false;
};

CommandLine finish(Gathered g) {
  if (g.help) return HelpAsked{};
  if (!g.link) {
    if (g.folder || g.start) return wrong("--folder and --start need --add <url>");
    return PlainStart{};
  }
  std::string url(unicode::trim_white_space(*g.link));
  if (!is_web_link(url)) return wrong("Only http:// and https:// links can be added.");
  std::optional<std::string> folder;
  if (g.folder) {
    std::string_view trimmed = unicode::trim_white_space(*g.folder);
    if (!trimmed.empty()) folder = std::string(trimmed);
  }
  return LinkGiven{std::move(url), std::move(folder), g.start};
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
  Gathered g;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Arguments reach us as bytes; the rest of the program works on UTF-8 text.
    if (!unicode::is_valid_utf8(arg)) return wrong("Arguments must be UTF-8 text.");
    if (arg == "--add" || arg == "-a" || arg == "--folder" || arg == "-f") {
      bool is_add = arg == "--add" || arg == "-a";
      if (i + 1 == args.size())
        return wrong(is_add ? "--add needs a link" : "--folder needs a folder");
      std::string_view value = args[++i];
      if (!unicode::is_valid_utf8(value)) return wrong("Arguments must be UTF-8 text.");
      (is_add ? g.link : g.folder) = std::string(value);
    } else if (arg == "--start" || arg == "-s") {
      g.start = true;
    } else if (arg == "--help" || arg == "-h" || arg == "/?") {
      g.help = true;
    } else if (arg == "--minimized") {
      // read again by set-up
    } else if (arg.starts_with("-")) {
      return wrong("Unknown option " + std::string(arg) + ". See velmora --help");
    } else if (is_web_link(arg)) {
      g.link = std::string(arg);
    } else {
      return wrong("Unexpected argument " + std::string(arg) + ". See velmora --help");
    }
  }
  return finish(std::move(g));
}

bool started_minimized(std::span<const std::string_view> args) {
  return std::ranges::find(args, std::string_view("--minimized")) != args.end();
}

}  // namespace velmora
