#pragma once
// What a cancelled or removed download leaves on disk goes: the part file of
// an HTTP download (only one it made itself), or what yt-dlp wrote for a media
// download. A file that
// can't be deleted at once (another program may hold it) is tried again a
// few times and then left where it is, without a word: nothing here fails.
//
// The functions block while they retry; run them on a job's own thread or as
// a blocking task (clean_up_after_cancel, clean_up_after_remove). They hold
// no lock.

#include <cstdint>
#include <filesystem>

#include "manager/job.h"
#include "manager/manager.h"

namespace velmora {

// Deletes `file`, trying again `timings.delete_retry_wait` later up to
// `timings.delete_attempts` times in all; stops as soon as it is gone.
void remove_file_retrying(const std::filesystem::path& file, const JobTimings& timings);

// The part file of a `file` job; yt-dlp's leftovers of a `media` job
// (through the media engine; nothing when none is installed).
void clean_up_stopped_download(const Manager& manager, const Job& job);

// The tasks that run clean_up_stopped_download on a copy of the job of
// download `id` and forget the download's link password, without being
// waited for: after the cancel of a download that was not running, and
// before the removal of a queued, paused or failed download.
void clean_up_after_cancel(const std::shared_ptr<Manager>& manager, std::uint64_t id, Job job);
void clean_up_after_remove(const std::shared_ptr<Manager>& manager, std::uint64_t id, Job job);

}  // namespace velmora
