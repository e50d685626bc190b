#pragma once
// How every outside tool is started. make_sidecar_command gives a tool's command, not yet
// started and without arguments: the program from resolve_sidecar_path, the program's own
// environment with the published network settings on top, yt-dlp told to write UTF-8, standard
// input from /dev/null, the child the leader of a process group of its own (so ending "the
// tree" ends what the tool started too) and killed when its owner drops it unfinished (see
// core/process.h). Callers append their arguments and choose how the outputs are read.
//
// The network settings are copied when the command is made. Only yt-dlp connects: a proxy of
// the settings goes to it in HTTP_PROXY, HTTPS_PROXY, http_proxy and https_proxy, and the
// desktop's no_proxy is taken away, so the configured proxy carries every request as it does for
// the program's own client. With proxy mode `none` the desktop's proxy variables are taken away
// (yt-dlp also gets an empty --proxy). ffmpeg, ffprobe and deno, which the program runs on local
// files only, get every proxy variable taken away, so a proxy's login never reaches them. While the
// proxy setting can't be used, the command carries a refusal and start_sidecar starts nothing.
//
// Pure apart from reading the published settings, the environment and the file system; any
// thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"

namespace velmora {

struct SidecarCommand {
  std::string tool;  // "yt-dlp", "ffmpeg", "ffprobe" or "deno"
  Command command;
  // Set: the tool must not start, and this sentence says why.
  std::optional<std::string> refusal;
};

// Why a tool did not start.
struct ToolStartError {
  ProcessError process;
  // Set: nothing was started because the settings forbid it; the sentence for the user.
  std::optional<std::string> refusal;

  // The system refused a program file that exists (the stand-in for an application-control
  // block); a start worth trying again.
  bool blocked() const { return !refusal && process.blocked_by_policy(); }
};

SidecarCommand make_sidecar_command(std::string_view tool);

// The arguments every yt-dlp run begins with: no configuration files, no warnings, one item
// unless asked, deno as the script runtime when the copy in use knows "--js-runtimes" and a
// deno was found (media/ytdlp_abilities.h), ffmpeg's location, the cache folder; then "--proxy"
// "" for proxy mode `none` and "--user-agent" with the published user agent. The first call
// for a yt-dlp copy runs its --help once.
std::vector<std::string> build_ytdlp_common_args(const std::filesystem::path& cache_dir);

// deno's program file when one was found; none: yt-dlp runs without a script runtime.
std::optional<std::filesystem::path> found_deno();

std::expected<Process, ToolStartError> start_sidecar(const SidecarCommand& command);

}  // namespace velmora
