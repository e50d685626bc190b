/*
 * Guards the state file and the shipped copy's version with one mutex, reading the file afresh on
 * each call instead of caching it.
 */
#include "ytdlp/ytdlp_updater.h"

namespace velmora {

YtdlpUpdater::YtdlpUpdater(std::filesystem::path folder, YtdlpReleaseFeed feed,
                           YtdlpUpdateTimings timings)
    : folder_(std::move(folder)), feed_(std::move(feed)), timings_(timings) {}

YtdlpUpdateState YtdlpUpdater::read_state() const {
  std::lock_guard lock(state_mutex_);
  return read_update_state(folder_);
}

// `change` runs with the state mutex held, so it must not call read_state, change_state or the
// base version methods, which would deadlock.
YtdlpUpdateState YtdlpUpdater::change_state(const std::function<void(YtdlpUpdateState&)>& change) {
  std::lock_guard lock(state_mutex_);
  YtdlpUpdateState state = read_update_state(folder_);
  change(state);
  write_update_state(folder_, state);
  return state;
}

void YtdlpUpdater::keep_base_version(std::string version) {
  std::lock_guard lock(state_mutex_);
  // Later calls are ignored.
  if (!base_version_) base_version_ = std::move(version);
}

std::optional<std::string> YtdlpUpdater::base_version() const {
  std::lock_guard lock(state_mutex_);
  return base_version_;
}

}  // namespace velmora
