#pragma once
// The sentences a user sees when an outside tool fails: start_failure_text when it did not
// start, extract_ytdlp_error when yt-dlp ran and failed.
//
// extract_ytdlp_error takes the last line of yt-dlp's error output that begins with "ERROR:"
// (else the last line that is not blank, else "yt-dlp failed without an error message"),
// drops the "ERROR:" prefixes and the "[extractor] " and one-word "id: " that yt-dlp puts
// before its message; a message that reads like a sentence with a colon in it is kept whole.
//
// Pure functions; any thread.

#include <string>
#include <string_view>

#include "media/sidecar_command.h"

namespace velmora {

// A start that the system refused on an existing program file names the system's security
// policy and where to get Velmora again (`download_site`, from the program's configuration);
// a refusal of the settings is its own sentence; anything else is "Could not start " + tool +
// ": " and the system's text of the error.
std::string start_failure_text(std::string_view tool, const ToolStartError& error,
                               std::string_view download_site);

// The sentence from yt-dlp's error output (decoded text); may be empty.
std::string extract_ytdlp_error(std::string_view error_output);

}  // namespace velmora
