#pragma once
// The finished file of a media job, as yt-dlp names it in its "VLFILE " line. yt-dlp's output
// is outside input: the file is taken as the download's only when it is a regular file (not a
// link, not a folder) that is there, inside the folder the job had yt-dlp write into (links in
// its folder path resolved). Anything else ends the download in `error`, and nothing outside
// the folder is recorded, opened or deleted.
//
// A job with a folder of its own (manager/media_work_folder.h) then moves the finished file
// out of it into the download's folder by the rule every download follows (engine/
// finished_file.h): the rename never replaces a file, and a taken name gives way to the first
// free "name (n).ext", cut to the name-length limit. The subtitles yt-dlp wrote beside it
// ("name.en.srt") follow it under the stem it got; whatever else is left in the folder goes,
// and the folder with it.
//
// Blocking file-system work; any thread.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view foreign_finished_file =
    "yt-dlp named a finished file that this download didn't write.";

// Whether `file` may be taken as the finished file of a job that wrote into `folder`.
std::expected<void, std::string> check_finished_file(const std::filesystem::path& file,
                                                     const std::filesystem::path& folder);

// Moves `file` (checked, inside `work_dir`) into `dir` under a free name, its companions with
// it, and removes `work_dir`; the file's new path, or a sentence when it stayed.
std::expected<std::filesystem::path, std::string> move_out_finished_file(
    const std::filesystem::path& file, const std::filesystem::path& dir,
    const std::filesystem::path& work_dir);

}  // namespace velmora
