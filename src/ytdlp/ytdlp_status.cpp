/*
 * Gathers the status by running yt-dlp and combining its answer with the verified copies and the
 * stored state. The roll-back removes the newest copy under the change lock, then builds its
 * answer through the same status function.
 */
#include "ytdlp/ytdlp_status.h"

#include <system_error>

#include "media/sidecar_paths.h"
#include "media/tool_run.h"
#include "ytdlp/ytdlp_copies.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

bool override_names_a_file() {
  auto selected = get_ytdlp_override();
  std::error_code ec;
  // The error_code overload yields false instead of throwing when the path can't be examined.
  return selected && fs::is_regular_file(*selected, ec);
}

}  // namespace

void write_ytdlp_status(json::Writer& w, const YtdlpStatus& status) {
  w.begin_object()
      .field("version", status.version)
      .field("updated", status.updated)
      .field("lastCheck", status.last_check)
      .end_object();
}

YtdlpStatus read_ytdlp_version(const YtdlpUpdater& updater) {
  YtdlpStatus status;
  status.version = run_helper_with_retry("yt-dlp", {"--version"}, updater.timings().tools);
  const std::vector<std::string> copies = find_verified_copies(updater.folder());
  if (!copies.empty() && override_names_a_file()) status.updated = copies.front();
  status.last_check = updater.read_state().last_check;
  return status;
}

YtdlpStatus roll_back_ytdlp(YtdlpUpdater& updater) {
  {
    // The inner block releases this lock before read_ytdlp_version starts yt-dlp.
    auto changes = updater.hold_changes();
    const std::vector<std::string> copies = find_verified_copies(updater.folder());
    if (!copies.empty()) {
      const std::string& newest = copies.front();
      const YtdlpUpdateState state =
          updater.change_state([&](YtdlpUpdateState& s) { s.rolled_back = newest; });
      const fs::path copy = updater.folder() / newest;
      std::error_code ec;
      fs::remove(copy / verified_marker_name, ec);
      set_ytdlp_override(std::nullopt);
      fs::remove_all(copy, ec);
      // This overload works on plain values. The one taking the updater would lock the same
      // non-recursive mutex again and deadlock.
      select_ytdlp_copy(updater.folder(), updater.base_version(), state.rolled_back);
    }
  }
  return read_ytdlp_version(updater);
}

}  // namespace velmora
