#pragma once
// The folder of one media download's own: yt-dlp writes every file of the download there (its
// parts, fragments, merge and conversion files, the finished file) and nowhere else, so it never
// meets a file of another download or of the user, whatever names the site's titles give. The
// folder is `.velmora-` and 16 random hexadecimal digits inside the download's folder, made
// exclusively (a name that is there already is never taken) and private (0700), before the
// job's first run. It is recorded in the job and saved at once, so pause, resume and a restart
// keep it; the media job moves the finished file out of it under a free name and removes it.
//
// Any thread; ensure_media_work_folder takes `downloads` (and `store` inside it).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "manager/job.h"
#include "manager/manager.h"

namespace velmora {

// A new, empty folder of the download's own inside `dir` (made with its parents).
std::expected<std::filesystem::path, std::string> make_media_work_folder(
    const std::filesystem::path& dir);

// Gives `job` its own folder when it has none yet, records it in the download's entry and saves
// it. Fails with a sentence for the user.
std::expected<void, std::string> ensure_media_work_folder(Manager& manager, std::uint64_t id,
                                                          MediaJob& job);

}  // namespace velmora
