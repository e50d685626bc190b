#include "media/finished_media_file.h"

#include <system_error>
#include <vector>

#include "engine/file_name_fit.h"
#include "engine/finished_file.h"
#include "media/ytdl_leftovers.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The subtitles yt-dlp wrote beside `file`: the names in `folder` that begin with `stem`
// followed by a dot and end in ".srt".
std::vector<fs::path> companions_of(const fs::path& file, const fs::path& folder,
                                    std::string_view stem) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->path() != file && name.size() > stem.size() + 1 && name.starts_with(stem) &&
        name[stem.size()] == '.' && name.ends_with(".srt") && is_plain_file(it->path())) {
      found.push_back(it->path());
    }
  }
  return found;
}

}  // namespace

std::expected<void, std::string> check_finished_file(const fs::path& file, const fs::path& folder) {
  if (!is_inside_folder(file, folder) || !is_plain_file(file)) {
    return std::unexpected(std::string(foreign_finished_file));
  }
  return {};
}

std::expected<fs::path, std::string> move_out_finished_file(const fs::path& file,
                                                            const fs::path& dir,
                                                            const fs::path& work_dir) {
  const std::string name = file.filename().string();
  const std::string old_stem(split_extension(name).first);
  // Found before the move, while the stem still names them.
  const std::vector<fs::path> companions = companions_of(file, work_dir, old_stem);
  auto moved = pick_free_name(file, dir, name);
  if (!moved) return std::unexpected("Downloaded, but couldn't move the file: " + moved.error());
  const std::string moved_name = moved->filename().string();
  const std::string new_stem(split_extension(moved_name).first);
  for (const fs::path& companion : companions) {
    const std::string rest = companion.filename().string().substr(old_stem.size());
    (void)pick_free_name(companion, dir, new_stem + rest);
  }
  remove_work_folder(work_dir);
  return *moved;
}

}  // namespace velmora
