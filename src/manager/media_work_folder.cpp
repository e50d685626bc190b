/*
 * Creates a randomly named directory on disk, then ties it to a download in the running job and in
 * the map entry that gets saved. The disk work comes before the downloads lock is taken, so the
 * entry is looked up only afterwards and may be gone by then.
 */
#include "manager/media_work_folder.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <variant>

#include "manager/manager_parts.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr int name_attempts = 16;

// The cast widens the first 32-bit draw before the shift, which would be undefined on 32 bits. The
// result is zero-padded: 0xab gives ".velmora-00000000000000ab".
std::string random_name() {
  std::random_device source;
  const std::uint64_t bits = (static_cast<std::uint64_t>(source()) << 32) ^ source();
  return fmt::format(".velmora-{:016x}", bits);
}

std::string folder_failure(const std::error_code& error) {
  return "Couldn't make the download's working folder: " + error.message();
}

}  // namespace

std::expected<fs::path, std::string> make_media_work_folder(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return std::unexpected(folder_failure(error));
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    fs::path folder = dir / random_name();
    // mkdir fails with EEXIST when anything already has the name, and only that leads to another
    // draw; a missing permission or a full disk would hit the next name too, so it ends the loop.
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return std::unexpected(folder_failure({errno, std::generic_category()}));
  }
  return std::unexpected(folder_failure(std::make_error_code(std::errc::file_exists)));
}

std::expected<void, std::string> ensure_media_work_folder(Manager& manager, std::uint64_t id,
                                                          MediaJob& job) {
  if (job.work_dir) return {};
  auto made = make_media_work_folder(job.dir);
  if (!made) return std::unexpected(made.error());
  job.work_dir = *made;
  auto downloads = ManagerParts::downloads(manager).lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) {
    ::rmdir(made->c_str());  // the download went meanwhile: leave nothing it doesn't record
    return {};
  }
  // The entry is updated apart from the caller's `job`, and before the save, which is given the
  // entry.
  if (auto* media = std::get_if<MediaJob>(&it->second.job)) media->work_dir = job.work_dir;
  manager.save_download(it->second);
  return {};
}

}  // namespace velmora
