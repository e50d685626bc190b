#pragma once
// ProbeResult: what one probe of a link found, kept in the Manager's probe
// cache between the probe and the add that names it by `probe_id`. A media
// probe fills the choices (`options`), a list's `entries` and the subtitle
// tracks; the link probe of a plain file gives one "file" option and the
// plain-file part `file` (FileProbe), which every media result lacks. Plain
// data: copies share nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/remote_file_probe.h"
#include "manager/job.h"
#include "net/validator.h"

namespace velmora {

// One download choice of a probe.
struct ProbeOption {
  std::string id;  // unique within its probe; "mp3" for the MP3 choice, "file" for a plain file
  MediaKind kind = MediaKind::video;
  std::string label;
  std::string ext;  // without the dot
  std::optional<std::string> codec;
  std::string selector;  // the yt-dlp format selector
  std::optional<std::uint32_t> height;
  std::optional<std::uint32_t> fps;
  std::optional<std::uint64_t> size_estimate;  // bytes
  // Expected bytes of each file fetched separately, video first.
  std::vector<std::optional<std::uint64_t>> part_sizes;
  friend bool operator==(const ProbeOption&, const ProbeOption&) = default;
};

// One item of a list (playlist or channel page).
struct ProbeEntry {
  std::uint32_t index = 0;  // 1-based position in the list as the site gave it
  std::string url;
  std::string title;
  std::optional<double> duration;  // seconds
  std::optional<std::string> thumbnail;
  friend bool operator==(const ProbeEntry&, const ProbeEntry&) = default;
};

struct SubtitleOption {
  std::string code;  // the language key; automatic captions end in "-orig"
  std::string name;
  bool automatic = false;
  friend bool operator==(const SubtitleOption&, const SubtitleOption&) = default;
};

// The plain-file part of a probe: what the HTTP engine needs to fetch the file.
struct ProbeResult {
  std::string probe_id;
  std::string url;  // the link as probed, without a password of its user-info
  // That password, kept in memory only for the add that moves it to the secret store; never
  // written out or shown (link_password.h).
  std::optional<std::string> link_password;
  std::string title;
  std::string site;
  std::optional<double> duration;  // seconds
  std::optional<std::string> thumbnail;
  std::optional<std::uint32_t> item;  // the list item this probe was run for
  std::vector<ProbeOption> options;
  std::vector<ProbeEntry> entries;
  std::vector<SubtitleOption> subtitles;
  std::optional<FileProbe> file;
  friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

// A copy of the first option whose id equals `option_id` byte for byte.
std::optional<ProbeOption> clone_format_option(const ProbeResult& result,
                                               std::string_view option_id);

}  // namespace velmora
