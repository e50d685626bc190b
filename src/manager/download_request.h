#pragma once
// DownloadRequest: one choice of a probe result that a caller wants added as
// a download: which cached probe and which of its options, where to, and the
// media extras (MP3 bit rate, subtitles, a cut section, an item number). The
// window sends the first seven members; `queue`, `number` and `subfolder`
// come from the program's own callers (list adds, subscriptions, the pipe).
// JSON form: camelCase keys in any order; `force` may be left off (false),
// the rest of the optional members may be left off or null. Plain data.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/record_reader.h"
#include "manager/job.h"

namespace velmora {

struct DownloadRequest {
  std::string probe_id;
  std::string option_id;
  std::string dir;  // blank (empty or only white space): chosen automatically
  std::optional<std::uint32_t> mp3_bitrate;
  bool force = false;  // skip the duplicate rule
  std::optional<Subtitles> subtitles;
  std::optional<Section> section;
  std::optional<std::string> queue;
  std::optional<std::uint32_t> number;  // put before media file names
  std::optional<std::string> subfolder;
  friend bool operator==(const DownloadRequest&, const DownloadRequest&) = default;
};

json::Status read(const json::Value& v, DownloadRequest& out);

}  // namespace velmora
