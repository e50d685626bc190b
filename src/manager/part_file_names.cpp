/*
 * Keeps a file download's name and part path equal in the running job and in its map entry. A move
 * chooses the name and writes it to both under one hold of the downloads lock, announcing it
 * without a save. Recording comes later, copies the job's name, path and ownership into the entry,
 * and saves.
 */
#include "manager/part_file_names.h"

#include <variant>

#include "manager/file_names.h"
#include "manager/manager_parts.h"
#include "manager/target_folders.h"

namespace velmora {

std::optional<std::filesystem::path> move_to_free_name(Manager& manager, std::uint64_t id,
                                                       FileJob& job,
                                                       const std::string& original_name) {
  auto downloads = ManagerParts::downloads(manager).lock();
  std::string name =
      unique_target_name(job.dir, original_name, folder_file_names(*downloads, job.dir));
  // Getting the current name back means there is nowhere to move, so job and entry stay untouched.
  if (name == job.file_name) return std::nullopt;
  // The engine moves its own record (`job.engine`) to the path returned.
  job.file_name = std::move(name);
  // Built from job.file_name, since `name` has been moved from.
  const std::filesystem::path part_path = part_file_path(job.dir / job.file_name);
  auto it = downloads->find(id);
  if (it == downloads->end()) return part_path;
  // The entry takes the name at once, so no add picks it meanwhile.
  if (auto* file = std::get_if<FileJob>(&it->second.job)) {
    file->file_name = job.file_name;
    file->engine.part_path = part_path;
    // The download has not made a part file under the new name yet; record_part_file later copies
    // the engine's own flag here.
    file->engine.owns_part_file = false;
  }
  it->second.info.title = job.file_name;
  manager.update_callback(it->second.info);
  return part_path;
}

void record_part_file(Manager& manager, std::uint64_t id, const FileJob& job) {
  auto downloads = ManagerParts::downloads(manager).lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return;
  auto* file = std::get_if<FileJob>(&it->second.job);
  if (!file) return;
  file->file_name = job.file_name;
  file->engine.part_path = job.engine.part_path;
  file->engine.owns_part_file = job.engine.owns_part_file;
  manager.save_download(it->second);
}

}  // namespace velmora
