/*
 * Unpacks an archive into a staging folder with bsdtar, walks the result for links that lead
 * outside, and for a yt-dlp release renames the program and makes it executable. The order
 * matters: the program is touched only after the whole tree has passed the link check.
 */
#include "ytdlp/release_archive.h"

#include <system_error>

#include "core/process.h"
#include "media/ytdl_leftovers.h"
#include "ytdlp/ytdlp_copies.h"
#include "ytdlp/ytdlp_release.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> bsdtar_unpacked(const fs::path& archive, const fs::path& staging) {
  Command command;
  command.program = std::string(unpack_program);
  command.args = {"-xf", archive.string(), "-C", staging.string()};
  command.err = OutputSink::capture();
  auto result = run_process(command);
  if (!result) return std::unexpected("bsdtar can't be started: " + result.error().message());
  if (result->status.success()) return {};
  // Without a line break, find gives npos and substr takes the whole text. The view points into
  // `result`, so it is copied into a string before returning.
  const std::string_view complaint =
      std::string_view(result->err).substr(0, result->err.find('\n'));
  return std::unexpected(complaint.empty() ? std::string("bsdtar failed.")
                                           : std::string(complaint));
}

// Every link in the tree stays inside it, wherever its chain of targets leads.
std::expected<void, std::string> links_stay_inside(const fs::path& staging) {
  std::error_code ec;
  fs::recursive_directory_iterator it(staging, ec);
  // The iterator doesn't descend through links to folders by default, so each link is judged
  // itself and the walk stays in the tree.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    // A dangling link is not followed by weakly_canonical, so its target is joined by hand.
    const fs::path target = it->path().parent_path() / fs::read_symlink(it->path(), ec);
    const fs::path resolved = ec ? fs::path() : fs::weakly_canonical(target, ec);
    if (ec || !is_inside_folder(resolved, staging)) {
      return std::unexpected("It holds a link that leads out of its folder: " +
                             it->path().lexically_relative(staging).string());
    }
  }
  if (ec) return std::unexpected(ec.message());
  return {};
}

bool program_made_available(const fs::path& staging) {
  const fs::path unpacked = staging / linux_program_name;
  const fs::path program = staging / copy_program_name;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link under the program's name is refused even
  // when it points to a regular file inside staging.
  if (!fs::is_regular_file(fs::symlink_status(unpacked, ec))) return false;
  fs::rename(unpacked, program, ec);
  if (ec) return false;
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add, ec);
  return !ec;
}

}  // namespace

std::expected<void, std::string> unpack_archive_inside(const fs::path& archive,
                                                       const fs::path& staging) {
  if (auto unpacked = bsdtar_unpacked(archive, staging); !unpacked) return unpacked;
  return links_stay_inside(staging);
}

bool unpack_release_archive(const fs::path& archive, const fs::path& staging) {
  return unpack_archive_inside(archive, staging) && program_made_available(staging);
}

}  // namespace velmora
