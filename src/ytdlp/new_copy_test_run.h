#pragma once
// The test run of a newly unpacked yt-dlp copy, before it is marked verified: the program is
// asked "--version" with the program's own environment (no proxy or encoding variables added)
// and must exit with 0 having printed exactly the release's version name (its whole output,
// decoded as UTF-8 with bad bytes replaced, trimmed at both ends).
//
// Each attempt may take the test-run limit from its start until it has exited with both outputs
// read; past it the copy is ended with its whole process tree and the test fails. A start the
// system refuses on the existing file is tried again after the first wait and, refused again,
// after the second; a third refusal or any other start failure fails the test.
//
// Blocks its calling thread; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ytdlp/ytdlp_updater.h"

namespace velmora {

// None when the copy passed; else the detail for the user: what it printed when it exited with
// 0 (possibly empty), "no answer" when it did not start, ran too long or exited otherwise.
std::optional<std::string> test_run_new_copy(const std::filesystem::path& program,
                                             std::string_view version,
                                             const YtdlpUpdateTimings& timings);

}  // namespace velmora
