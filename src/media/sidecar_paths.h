#pragma once
// Where the outside tools (yt-dlp, ffmpeg, ffprobe, deno) are found. The tools folder keeps the
// names the tools have on every platform: yt-dlp is `yt-dlp/yt-dlp.exe` below it, every other
// tool is `<name>.exe` in it (on Linux these may be links to /usr/bin/ffmpeg and so on). The
// tools folder is the one named by VELMORA_BIN_DIR when it is set, and then it is the only
// place looked at. Otherwise it is the running program's own folder, and a tool missing there
// is looked up by its plain name on PATH, where the system's package manager puts it. An
// updated copy of yt-dlp, once installed, replaces the others through the process-wide
// override, as long as that path still names a file.
//
// The override is one process-wide value behind a read-write lock; every function here may be
// called from any thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora {

// The folder of the tools; the empty path (tools relative to the current folder) when neither
// VELMORA_BIN_DIR nor the program's own path can be found.
std::filesystem::path resolve_sidecar_dir();

// The program file of `tool` ("yt-dlp", "ffmpeg", "ffprobe", "deno"; compared exactly): the
// override for yt-dlp while it names a file (links followed) that is not a folder, else the
// tools folder's file when it names one, else (no VELMORA_BIN_DIR) the program found on PATH,
// else the tools folder's file as it would be named, which then fails to start.
std::filesystem::path resolve_sidecar_path(std::string_view tool);

// The updated yt-dlp copy to run instead of the shipped one; none: the shipped one.
void set_ytdlp_override(std::optional<std::filesystem::path> path);
std::optional<std::filesystem::path> get_ytdlp_override();

}  // namespace velmora
