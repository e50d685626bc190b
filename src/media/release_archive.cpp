/*
 * Three steps are chained with `&&`, each run only when the one before it succeeded: unpack, check
 * the links, then rename the program and make it executable. The links are checked first, so a
 * tree with a link out of the folder never gets a program under its final name.
 */
#include "media/release_archive.h"

#include <system_error>

#include "core/process.h"
#include "media/ytdl_leftovers.h"
#include "media/ytdlp_copies.h"
#include "media/ytdlp_release.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

bool bsdtar_unpacked(const fs::path& archive, const fs::path& staging) {
  Command command;
  command.program = std::string(unpack_program);
  command.args = {"-xf", archive.string(), "-C", staging.string()};
  auto result = run_process(command);
  return result && result->status.success();
}

// Every link in the tree stays inside it, wherever its chain of targets leads.
bool links_stay_inside(const fs::path& staging) {
  // Passing `ec` makes the walk stop on an unreadable folder instead of throwing; the final `!ec`
  // then turns a walk cut short into a failure.
  std::error_code ec;
  fs::recursive_directory_iterator it(staging, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    // A dangling link is not followed by weakly_canonical, so its target is joined by hand.
    const fs::path target = it->path().parent_path() / fs::read_symlink(it->path(), ec);
    if (ec) return false;
    // With staging `/s`, a link `/s/a/l` to `../../x` is joined to `/s/a/../../x`, which resolves
    // to `/x` and is refused.
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec || !is_inside_folder(resolved, staging)) return false;
  }
  return !ec;
}

bool program_made_available(const fs::path& staging) {
  const fs::path unpacked = staging / linux_program_name;
  const fs::path program = staging / copy_program_name;
  std::error_code ec;
  // `symlink_status` looks at the entry itself, so a link in the program's place is refused even
  // when it leads to a regular file.
  if (!fs::is_regular_file(fs::symlink_status(unpacked, ec))) return false;
  fs::rename(unpacked, program, ec);
  if (ec) return false;
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add, ec);
  return !ec;
}

}  // namespace

bool unpack_release_archive(const fs::path& archive, const fs::path& staging) {
  return bsdtar_unpacked(archive, staging) && links_stay_inside(staging) &&
         program_made_available(staging);
}

}  // namespace velmora
