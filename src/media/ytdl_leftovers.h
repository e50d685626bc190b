#pragma once
// What a cancelled or removed media download leaves on disk goes. For each file that yt-dlp
// named while downloading (a job's `temp_files`, in order) the candidates are the file's
// partial data (the name + ".part"), its fragment bookkeeping (the name + ".ytdl"), the file
// itself and the fragments of a fragmented download that are there (the name + ".part-FragN",
// and + ".part-FragN.part" while one is written), in that order. A job with a folder of its own
// (manager/media_work_folder.h) also loses every other file in that folder (yt-dlp's merge
// file, a part whose name no progress line gave yet), and the folder once it is empty.
//
// yt-dlp's output is outside input, so a named file is deleted only when it is a regular file
// (not a link, not a folder) inside the job's folder, links in its folder path resolved; a name
// elsewhere (an absolute path, "../../x") is left alone and gets one line in the program log.
// A candidate that is missing or can't be examined is dropped at once. One that can't be
// deleted is tried again in later passes, each followed by a `pause` while any remain, `passes`
// in all, and then left where it is without a word: nothing here fails.
//
// Blocks while it waits between passes (a job's own thread or a blocking task); holds no lock;
// any thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "manager/job.h"

namespace velmora {

// The passes of the clean-up; the defaults are the real values, tests shorten them.
struct LeftoverTimings {
  int passes = 15;
  std::chrono::milliseconds pause{200};
};

// The candidates of `temp_files`, in the order they are tried.
std::vector<std::filesystem::path> leftover_candidates(
    const std::vector<std::filesystem::path>& temp_files);

// The fragment files of `file` in its folder, by name.
std::vector<std::filesystem::path> fragment_files(const std::filesystem::path& file);

// A regular file, not a link or anything else (a link is never followed to delete its target).
bool is_plain_file(const std::filesystem::path& file);

// True when `file` lies inside `folder` (or a folder below it) once both are made absolute and
// the links of their folder paths are resolved. An empty folder holds nothing.
bool is_inside_folder(const std::filesystem::path& file, const std::filesystem::path& folder);

// The passes over `candidates`: a candidate for which `examine` is false is dropped; else
// `try_delete` is called and on success it is dropped. Returns the candidates that remain.
std::vector<std::filesystem::path> delete_in_passes(
    std::vector<std::filesystem::path> candidates, const LeftoverTimings& timings,
    const std::function<bool(const std::filesystem::path&)>& examine,
    const std::function<bool(const std::filesystem::path&)>& try_delete);

void remove_ytdl_leftovers(const MediaJob& job, const LeftoverTimings& timings = {});

// Deletes the candidates `first` and every other regular file directly inside a job's own folder
// `work_dir`, in passes as above, then the folder once it is empty. By default one pass, for a
// finished job whose tool has ended.
void remove_work_folder(const std::filesystem::path& work_dir,
                        std::vector<std::filesystem::path> first = {},
                        const LeftoverTimings& timings = {.passes = 1, .pause = {}});

}  // namespace velmora
