#pragma once
// The window's commands about the outside tools and yt-dlp's own copies: the versions shown in
// the footer, and the yt-dlp status with its "check now" and "roll back" buttons. All four are
// task commands (they run tools and reach the network) and never reply a CommandError: a tool
// that can't be run shows as null, a failed check as its "failed" result.
//
//   tool_versions     {"ytDlp", "ffmpeg", "deno"}: the three tools asked at the same time
//   ytdlp_status      {"version", "updated", "lastCheck"} (ytdlp/ytdlp_status.h)
//   ytdlp_check_now   one update check now, whatever the auto-update setting says
//                     (ytdlp/ytdlp_update.h), with the Manager's current HTTP client
//   ytdlp_roll_back   undoes the newest update, then replies the status

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora::commands {

// The version word of ffmpeg's first line ("ffmpeg version 6.1 Copyright ...": its third
// word) and of deno's ("deno 2.1.4 (stable, ...)": its second word); the whole line when it has
// fewer words. Words are split at any white space, Unicode's included.
std::string ffmpeg_version_word(std::string_view first_line);
std::string deno_version_word(std::string_view first_line);

void tool_versions(CommandHost& host, CommandCall& call);
void ytdlp_status(CommandHost& host, CommandCall& call);
void ytdlp_check_now(CommandHost& host, CommandCall& call);
void ytdlp_roll_back(CommandHost& host, CommandCall& call);

}  // namespace velmora::commands
