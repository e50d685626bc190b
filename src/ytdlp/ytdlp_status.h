#pragma once
// What the window shows of yt-dlp, and the roll-back of the newest update.
//
// The status: the first line the copy in use prints for "--version" (none when it gave
// nothing), the newest verified copy's version while an updated copy is selected and its
// program exists (none while the shipped copy runs), and the time of the last update check.
//
// The roll-back, under the updater's change lock: the newest verified copy's version is written
// to the state as the one rolled back from, its marker is deleted (so a folder that can't be
// removed whole is no longer a copy), the override is cleared, the folder is removed and the
// copy is chosen again; later checks skip that release. With no verified copy nothing changes.
// Either way the status follows.
//
// Blocking (runs yt-dlp); any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/writer.h"
#include "ytdlp/ytdlp_updater.h"

namespace velmora {

struct YtdlpStatus {
  std::optional<std::string> version;
  std::optional<std::string> updated;
  std::uint64_t last_check = 0;

  bool operator==(const YtdlpStatus&) const = default;
};

// {"version":…,"updated":…,"lastCheck":…}, absent values as null.
void write_ytdlp_status(json::Writer& w, const YtdlpStatus& status);
inline void write_json(json::Writer& w, const YtdlpStatus& status) {
  write_ytdlp_status(w, status);
}

YtdlpStatus read_ytdlp_version(const YtdlpUpdater& updater);

YtdlpStatus roll_back_ytdlp(YtdlpUpdater& updater);

}  // namespace velmora
