/*
 * Finds the program file for a tool by trying places in a fixed order, with a lock-guarded
 * override going first for yt-dlp. The lookup runs afresh on each call, so a changed override or a
 * newly installed tool counts from the next command on.
 */
#include "media/sidecar_paths.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>

#include "core/file_checks.h"
#include "core/process.h"

namespace velmora {
namespace {

struct Override {
  std::shared_mutex mutex;
  std::optional<std::filesystem::path> path;
};

Override& ytdlp_override() {
  static Override value;
  return value;
}

const char* named_tools_dir() {
  return std::getenv("VELMORA_BIN_DIR");
}

// The tool's file in the tools folder, under the name it has there.
std::filesystem::path tools_folder_path(std::string_view tool) {
  if (tool == "yt-dlp") return resolve_sidecar_dir() / "yt-dlp" / "yt-dlp.exe";
  return resolve_sidecar_dir() / (std::string(tool) + ".exe");
}

}  // namespace

std::filesystem::path resolve_sidecar_dir() {
  if (const char* dir = named_tools_dir()) return dir;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) return {};
  return self.parent_path();
}

std::filesystem::path resolve_sidecar_path(std::string_view tool) {
  if (tool == "yt-dlp") {
    // The getter hands out a copy, so the path checked is the path returned even if another thread
    // replaces the override in between.
    if (auto updated = get_ytdlp_override(); updated && names_a_file(*updated)) return *updated;
  }
  std::filesystem::path beside = tools_folder_path(tool);
  // A folder named by the environment ends the search here without a check that the file exists,
  // so a tool missing there fails at its start instead of being taken from PATH.
  if (named_tools_dir() || names_a_file(beside)) return beside;
  return find_program_on_path(tool).value_or(std::move(beside));
}

void set_ytdlp_override(std::optional<std::filesystem::path> path) {
  Override& value = ytdlp_override();
  std::unique_lock lock(value.mutex);
  value.path = std::move(path);
}

std::optional<std::filesystem::path> get_ytdlp_override() {
  Override& value = ytdlp_override();
  std::shared_lock lock(value.mutex);
  return value.path;
}

}  // namespace velmora
