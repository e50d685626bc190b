/*
 * Keeps track of the installed yt-dlp copies: a marker with the program's digest makes a folder a
 * verified copy, and listing, choosing and pruning all work on copies whose digest still matches.
 * Selecting lists them newest first, picks one name and points the override at its program. Every
 * listing hashes each marked program again, so its cost grows with the number of copies.
 */
#include "ytdlp/ytdlp_copies.h"

#include <dirent.h>

#include <cerrno>
#include <system_error>

#include "core/system_message.h"
#include "core/unicode.h"
#include "diagnostics/raw_file.h"
#include "media/sidecar_paths.h"
#include "system/digest.h"
#include "ytdlp/ytdlp_versions.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

}  // namespace

std::optional<std::string> read_verified_copy_version(const fs::path& entry) {
  const fs::path marker = entry / verified_marker_name;
  const fs::path program = entry / copy_program_name;
  // Both files are checked first, so folders without a marker are passed over before any hashing.
  if (!is_file(marker) || !is_file(program)) return std::nullopt;
  std::string name = entry.filename().native();
  if (!unicode::is_valid_utf8(name)) return std::nullopt;
  auto recorded = read_whole_file(marker.c_str());
  auto actual = file_digest_hex("SHA256", program);
  // The marker is written with a line break at its end, which has to be trimmed before the
  // comparison.
  if (!recorded || !actual || unicode::trim_white_space(*recorded) != *actual) return std::nullopt;
  return name;
}

std::vector<std::string> find_verified_copies(const fs::path& folder) {
  std::vector<std::string> names;
  // An entry the listing can't read is skipped, not the rest of the listing with it; a folder
  // that keeps failing ends it.
  constexpr int failures_in_a_row = 64;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return names;
  for (int failures = 0; failures < failures_in_a_row;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Without this reset, an old error code would make the end look like a failure.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno == 0) break;
      ++failures;
      continue;
    }
    failures = 0;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (auto version = read_verified_copy_version(folder / name))
      names.push_back(std::move(*version));
  }
  ::closedir(listing);
  sort_newest_first(names);
  return names;
}

std::optional<std::string> write_verified_marker(const fs::path& copy) {
  auto digest = file_digest_hex("SHA256", copy / copy_program_name);
  if (!digest) return digest.error().reason;
  const fs::path marker = copy / verified_marker_name;
  // The digest is that of the program as it is now, so the marker has to be written after the last
  // change to it.
  if (!write_whole_file(marker.c_str(), *digest + "\n", 0644)) {
    return system_message(errno);
  }
  return std::nullopt;
}

std::optional<std::string> choose_ytdlp_copy(const std::vector<std::string>& copies,
                                             const std::optional<std::string>& base_version,
                                             const std::optional<std::string>& rolled_back) {
  for (const std::string& name : copies) {
    if (name == rolled_back) continue;
    if (!base_version || compare_versions(name, *base_version)) return name;
    // The list must be sorted newest first: if this copy isn't newer than the base, no later one
    // is. With copies 2024.05.01 and 2024.04.01, the first rolled back and a base of 2024.04.01,
    // the loop skips the first, stops at the second and the base copy runs.
    return std::nullopt;
  }
  return std::nullopt;
}

void select_ytdlp_copy(const fs::path& folder, const std::optional<std::string>& base_version,
                       const std::optional<std::string>& rolled_back) {
  auto chosen = choose_ytdlp_copy(find_verified_copies(folder), base_version, rolled_back);
  if (!chosen) {
    // The override is cleared explicitly, or an earlier choice would stay in force.
    set_ytdlp_override(std::nullopt);
    return;
  }
  set_ytdlp_override(folder / *chosen / copy_program_name);
}

void prune_verified_copies(const fs::path& folder) {
  const std::vector<std::string> copies = find_verified_copies(folder);
  // Indexes 0 and 1 are the two newest, so with three copies only the last goes, and with two or
  // fewer nothing does.
  for (std::size_t i = 2; i < copies.size(); ++i) {
    std::error_code ec;
    fs::remove_all(folder / copies[i], ec);
  }
}

}  // namespace velmora
