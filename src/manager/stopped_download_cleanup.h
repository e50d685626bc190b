#pragma once
// What a cancelled or removed download leaves on disk goes: the part file of
// an HTTP download (only one it made itself), or what yt-dlp wrote for a media
// download. A file that
// can't be deleted at once (another program may hold it) is tried again a
// few times and then left where it is, without a word: nothing here fails.
//
// The functions block while they retry; run them on a job's own thread or as
// a blocking task (spawn_stopped_download_clean_up). They hold no lock.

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

// Runs clean_up_stopped_download on a copy of the job as a task of its own,
// without waiting for it: the clean-up after a cancel or a removal of a
// download that was not running.
void spawn_stopped_download_clean_up(const std::shared_ptr<Manager>& manager, Job job);

}  // namespace velmora
