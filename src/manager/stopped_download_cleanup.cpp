#include "manager/stopped_download_cleanup.h"

#include <system_error>
#include <thread>

namespace velmora {

namespace fs = std::filesystem;

void remove_file_retrying(const fs::path& file, const JobTimings& timings) {
  for (int attempt = 1; attempt <= timings.delete_attempts; ++attempt) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    if (error || !fs::exists(status)) return;  // gone, or can't be examined
    if (fs::remove(file, error) && !error) return;
    if (attempt < timings.delete_attempts) std::this_thread::sleep_for(timings.delete_retry_wait);
  }
}

namespace {

void clean_up(const Job& job, MediaEngine* media_engine, const JobTimings& timings) {
  if (const auto* file = std::get_if<FileJob>(&job)) {
    remove_file_retrying(file->engine.part_path, timings);
  } else if (media_engine) {
    media_engine->remove_ytdl_leftovers(std::get<MediaJob>(job));
  }
}

}  // namespace

void clean_up_stopped_download(const Manager& manager, const Job& job) {
  clean_up(job, manager.media_engine().get(), manager.timings());
}

void spawn_stopped_download_clean_up(const std::shared_ptr<Manager>& manager, Job job) {
  // The task keeps no handle of the Manager: it needs only the engine and the timings.
  manager->runtime().spawn_blocking(
      [engine = manager->media_engine(), timings = manager->timings(), job = std::move(job)] {
        clean_up(job, engine.get(), timings);
      });
}

}  // namespace velmora
