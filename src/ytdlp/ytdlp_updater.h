#pragma once
// YtdlpUpdater: the one yt-dlp updater of the process, shared by the maintenance task and the
// window's yt-dlp commands. It holds the updates folder (`yt-dlp-updates` in the data folder,
// created on first use), where the project's releases are looked up, the durations of its tool
// runs, and the version of the yt-dlp copy shipped with the program once the maintenance task
// has learnt it.
//
// Locking. One mutex guards `update.json`: every read and every read-modify-write of it goes
// through read_state() and change_state(), so a check that stamps its time and a roll-back that
// records its version never lose each other's change. A second mutex, taken with
// hold_changes(), keeps the changes of the folder apart: one update check or roll-back at a time
// (two checks would share the staging folder and the archive), and no copy selection while one
// of them runs. It is held across the release download and the test run, and is never taken
// while the state mutex is held. Any thread.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "media/tool_run.h"
#include "ytdlp/ytdlp_update_state.h"

namespace velmora {

// Where the yt-dlp project publishes its releases.
struct YtdlpReleaseFeed {
  // The latest-release record of the project's release interface.
  std::string latest_release_url;
  // What every release download address must begin with (compared byte for byte).
  std::string download_prefix;
};

// The durations of an update's tool runs; the defaults are the real values, tests shorten them.
struct YtdlpUpdateTimings {
  ToolTimings tools;  // the version question asked of the copy in use
  // Each test run of a new copy, from its start until it has exited with its outputs read.
  std::chrono::milliseconds test_run_limit{60'000};
  // The waits before the second and the third start of a new copy the system refused.
  std::chrono::milliseconds refused_start_wait{3'000};
  std::chrono::milliseconds refused_start_wait_again{6'000};
};

class YtdlpUpdater {
 public:
  YtdlpUpdater(std::filesystem::path folder, YtdlpReleaseFeed feed,
               YtdlpUpdateTimings timings = {});

  const std::filesystem::path& folder() const { return folder_; }
  const YtdlpReleaseFeed& feed() const { return feed_; }
  const YtdlpUpdateTimings& timings() const { return timings_; }

  YtdlpUpdateState read_state() const;
  // Reads the state, lets `change` edit it and writes it back, all under the state mutex; the
  // state as written.
  YtdlpUpdateState change_state(const std::function<void(YtdlpUpdateState&)>& change);

  // One change of the folder at a time.
  std::unique_lock<std::mutex> hold_changes() { return std::unique_lock(changes_); }

  // The shipped copy's version: the first one kept stays for the whole run.
  void keep_base_version(std::string version);
  std::optional<std::string> base_version() const;

  // The program is closing: release downloads under way stop at their next chunk.
  void close() { closing_ = true; }
  bool closing() const { return closing_; }

 private:
  const std::filesystem::path folder_;
  const YtdlpReleaseFeed feed_;
  const YtdlpUpdateTimings timings_;
  mutable std::mutex state_mutex_;  // update.json; also the base version
  std::optional<std::string> base_version_;
  std::mutex changes_;
  std::atomic<bool> closing_{false};
};

}  // namespace velmora
