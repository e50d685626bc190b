#pragma once
// Where the outside tools (yt-dlp, ffmpeg, ffprobe, deno) are found. They sit in the tools
// folder: the folder named by VELMORA_BIN_DIR when it is set, else the running program's own
// folder. The installed layout keeps the names it has on every platform: yt-dlp is
// `yt-dlp/yt-dlp.exe` below the tools folder, every other tool is `<name>.exe` in it (on
// Linux these may be links to /usr/bin/ffmpeg and so on). An updated copy of yt-dlp, once
// installed, replaces the shipped one through the process-wide override, as long as that path
// still names a file.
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

// The program file of `tool` ("yt-dlp", "ffmpeg", "ffprobe", "deno"; compared exactly). Not
// checked for existence, except the yt-dlp override, which is used only while it names a file
// (links followed) that is not a folder.
std::filesystem::path resolve_sidecar_path(std::string_view tool);

// The updated yt-dlp copy to run instead of the shipped one; none: the shipped one.
void set_ytdlp_override(std::optional<std::filesystem::path> path);
std::optional<std::filesystem::path> get_ytdlp_override();

}  // namespace velmora
