#include "manager/stopped_download_cleanup.h"

#include <system_error>
#include <thread>

#include "manager/link_password.h"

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
    // Whatever has the name of a part file the download never made is someone else's.
    if (file->engine.owns_part_file) remove_file_retrying(file->engine.part_path, timings);
  } else if (media_engine) {
    media_engine->remove_ytdl_leftovers(std::get<MediaJob>(job));
  }
}

}  // namespace

void clean_up_stopped_download(const Manager& manager, const Job& job) {
  clean_up(job, manager.media_engine().get(), manager.timings());
}

namespace {

void spawn_clean_up(const std::shared_ptr<Manager>& manager, std::uint64_t id, Job job) {
  // The task keeps no handle that holds the Manager alive: it needs the engine and the timings,
  // and the Manager only for the password, which a closing program no longer forgets.
  manager->runtime().spawn_blocking([weak = std::weak_ptr<Manager>(manager),
                                     engine = manager->media_engine(), timings = manager->timings(),
                                     id, job = std::move(job)] {
    if (auto strong = weak.lock()) forget_link_password(strong->link_passwords(), id);
    clean_up(job, engine.get(), timings);
  });
}

}  // namespace

void clean_up_after_cancel(const std::shared_ptr<Manager>& manager, std::uint64_t id, Job job) {
  spawn_clean_up(manager, id, std::move(job));
}

void clean_up_after_remove(const std::shared_ptr<Manager>& manager, std::uint64_t id, Job job) {
  spawn_clean_up(manager, id, std::move(job));
}

}  // namespace velmora
