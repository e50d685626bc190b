/*
 * Deletes what a media download left behind, keeping to the job's folder. Names from yt-dlp pass
 * the folder check first, are then widened into candidates, and at last go through passes that
 * look at each file again just before unlinking it. The check must come first: the candidates only
 * add to the last part of a checked name, so they lie in the same folder and are not checked
 * again.
 */
#include "media/ytdl_leftovers.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>
#include <thread>

#include "core/log.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// `path` made absolute with the links of its existing part resolved; empty when that fails.
fs::path resolved(const fs::path& path) {
  // Made absolute first, because weakly_canonical can leave a relative path relative when no part
  // of it exists.
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return {};
  fs::path canonical = fs::weakly_canonical(absolute, error);
  return error ? fs::path() : canonical;
}

// Both paths are canonical here, so comparing their texts compares their folders.
std::string without_final_slash(const fs::path& path) {
  // The size test keeps the root: "/dl/" becomes "/dl", but "/" stays "/".
  std::string text = path.native();
  while (text.size() > 1 && text.ends_with('/'))
    text.pop_back();
  return text;
}

bool delete_file(const fs::path& file) {
  // A file that is already gone counts as deleted, so it is not tried again in later passes.
  return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

bool is_plain_file(const std::filesystem::path& file) {
  std::error_code error;
  // symlink_status describes a link itself, not its target. A missing file gives false as well,
  // which makes the passes drop it.
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)) && !error;
}

std::vector<fs::path> leftover_candidates(const std::vector<fs::path>& temp_files) {
  std::vector<fs::path> candidates;
  candidates.reserve(temp_files.size() * 3);
  for (const fs::path& file : temp_files) {
    candidates.emplace_back(file.native() + ".part");
    candidates.emplace_back(file.native() + ".ytdl");
    candidates.push_back(file);
    std::ranges::move(fragment_files(file), std::back_inserter(candidates));
  }
  return candidates;
}

std::vector<fs::path> fragment_files(const fs::path& file) {
  const std::string prefix = file.filename().string() + ".part-Frag";
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The name must go on after the prefix, so a bare "clip.mp4.part-Frag" is not taken. The sort
    // below goes by text: Frag10 comes before Frag2.
    if (name.size() > prefix.size() && name.starts_with(prefix)) found.push_back(it->path());
  }
  std::ranges::sort(found);
  return found;
}

bool is_inside_folder(const fs::path& file, const fs::path& folder) {
  if (folder.empty()) return false;
  const fs::path name = file.filename();
  // The parent of "/dl/.." is "/dl", so without this test a name that means the folder above would
  // pass as a file inside.
  if (name.empty() || name == "." || name == "..") return false;
  // The file itself may be a link: only the folders above it are resolved.
  const std::string base = without_final_slash(resolved(folder));
  std::error_code error;
  const fs::path absolute = fs::absolute(file, error);
  if (error) return false;
  const std::string parent = without_final_slash(resolved(absolute.parent_path()));
  if (base.empty() || parent.empty()) return false;
  // The added slash keeps "/dl/job12" from passing as a folder below "/dl/job1". The root has its
  // own test, since "/" with a slash added would match no resolved path.
  return parent == base || base == "/" || parent.starts_with(base + '/');
}

std::vector<fs::path> delete_in_passes(std::vector<fs::path> candidates,
                                       const LeftoverTimings& timings,
                                       const std::function<bool(const fs::path&)>& examine,
                                       const std::function<bool(const fs::path&)>& try_delete) {
  for (int pass = 1; pass <= timings.passes && !candidates.empty(); ++pass) {
    // examine runs first and again in every pass, so try_delete is never called on a path that has
    // since become a link or a folder. With the defaults the pauses add up to at most 15 * 200 ms
    // = 3 s.
    std::erase_if(candidates, [&](const fs::path& candidate) {
      return !examine(candidate) || try_delete(candidate);
    });
    if (!candidates.empty()) std::this_thread::sleep_for(timings.pause);
  }
  return candidates;
}

void remove_ytdl_leftovers(const MediaJob& job, const LeftoverTimings& timings) {
  std::vector<fs::path> confined;
  for (const fs::path& file : job.temp_files) {
    if (is_inside_folder(file, job.dir)) {
      confined.push_back(file);
    } else {
      log_info(
          fmt::format("Left {} alone: yt-dlp named it, but it is not inside the download's folder.",
                      file.string()));
    }
  }
  std::vector<fs::path> candidates = leftover_candidates(confined);
  // Everything in the job's own folder is the job's: its merge and conversion files too.
  if (job.work_dir && is_inside_folder(*job.work_dir / "x", job.dir)) {
    // The file name "x" is only a placeholder: the check compares the folder above the name, so it
    // tests work_dir itself, and no such file need exist.
    return remove_work_folder(*job.work_dir, std::move(candidates), timings);
  }
  delete_in_passes(std::move(candidates), timings, is_plain_file, delete_file);
}

void remove_work_folder(const fs::path& work_dir, std::vector<fs::path> first,
                        const LeftoverTimings& timings) {
  std::error_code error;
  for (fs::directory_iterator it(work_dir, error), end; !error && it != end; it.increment(error)) {
    // Paths are compared as written. One file under two spellings is listed twice, which does no
    // harm: the second finds it missing and is dropped.
    if (std::ranges::find(first, it->path()) == first.end()) first.push_back(it->path());
  }
  // Folders inside work_dir are not plain files and stay; rmdir then fails on the folder that is
  // not empty and leaves it too.
  delete_in_passes(std::move(first), timings, is_plain_file, delete_file);
  ::rmdir(work_dir.c_str());
}

}  // namespace velmora
