#pragma once
// What the yt-dlp copy in use understands. yt-dlp gains options over the years, and the copy
// run may be the system's (Debian 12 ships one from 2023) or a newer one of ours, so an option
// that not every copy knows is passed only to a copy that lists it in its --help text. The
// answer is asked of each program file once (its path, size and modification time) and
// remembered for the life of the process; a copy that can't be run knows nothing, and is asked
// again next time.
//
// So far one option depends on it: "--js-runtimes" with "deno:<path>", which tells yt-dlp to
// run the sites' scripts with deno. It goes only to a copy that knows it, and only when a deno
// was found; otherwise yt-dlp runs without it (and without a script runtime, as old copies do).
//
// Thread-safe: the remembered answers are behind a mutex, never held while yt-dlp runs. Callers
// that ask about the same program file at once share one run of it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"

namespace velmora {

struct YtdlpAbilities {
  bool js_runtimes = false;  // knows "--js-runtimes"
};

// The abilities that yt-dlp's --help text shows.
YtdlpAbilities read_ytdlp_abilities(std::string_view help_text);

// The abilities of the yt-dlp program `ytdlp` starts (its program file, run with its
// environment), asked once per program file.
YtdlpAbilities ytdlp_abilities(const Command& ytdlp);

// "--js-runtimes", "deno:" + deno's path when the copy knows the option and a deno was found;
// else nothing.
std::vector<std::string> js_runtime_args(const YtdlpAbilities& abilities,
                                         const std::optional<std::filesystem::path>& deno);

}  // namespace velmora
