#pragma once
// The yt-dlp command line of a media job, argument by argument in a fixed order: referer,
// cookie file, the common arguments, progress reporting (the marked "VLDL ", "VLPP " and
// "VLFILE " lines that progress_lines.h reads), the format, the output template, the cut
// section, subtitles, the speed limit, the post-processing that the job's kind asks for (merge
// into `ext` for a video of several parts, audio extraction for audio), the list item, the
// folder yt-dlp writes into (the job's own folder when it has one, else its target folder) and,
// after "--", the page link.
//
// The output template: a `file` job is saved under the fixed "%(title).150B.%(ext)s"; video and
// audio follow the user's name template (video with the quality label, audio without). A list
// number goes in front ("07 - "), and a cut section is named before the extension
// (" [1m05s-2m30s]").
//
// Pure functions of their arguments and of the published network settings (through the common
// arguments); any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "manager/job.h"

namespace velmora {

// What a run adds to the job's own fields.
struct MediaRunArgs {
  std::filesystem::path cache_dir;                   // yt-dlp's cache folder
  std::optional<std::filesystem::path> cookie_file;  // written for this run
  std::optional<std::uint64_t> rate;                 // bytes per second
};

// The arguments after the program.
std::vector<std::string> media_job_args(const MediaJob& job, const MediaRunArgs& run);

std::string media_output_template(const MediaJob& job);

// Seconds as a plain decimal in their shortest exact form: no exponent, no trailing ".0"
// (65 -> "65", 90.5 -> "90.5", 1e-7 -> "0.0000001").
std::string section_time_text(double seconds);

}  // namespace velmora
