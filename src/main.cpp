// The velmora program. Until the window and the shell are assembled this is
// the command-line entry alone: it answers --help and reports its version.

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view usage_text =
    "Velmora command line\n"
    "\n"
    "  velmora.exe --add <url> [--folder <dir>] [--start]\n"
    "      Add a link. Without --start it opens in Velmora so you can pick a quality.\n"
    "      --start    download right away (best quality for video and audio)\n"
    "      --folder   save into this existing folder (default: the category's folder)\n"
    "  velmora.exe --minimized\n"
    "      Start in the tray.\n"
    "  velmora.exe --help\n"
    "      Show this help.\n"
    "\n"
    "Exit codes: 0 done, 1 Velmora refused or failed, 2 wrong arguments.";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      std::printf("%.*s\n", static_cast<int>(usage_text.size()), usage_text.data());
      return 0;
    }
  }
  std::printf("Velmora 1.1.1\n");
  return 0;
}
