#pragma once
// The yt-dlp project's latest-release record, as its release feed answers it, and the parts of
// it an update uses: the version name (`tag_name`, trimmed) and the downloadable files
// (`assets`), each with its name, download address and published checksum (`digest`,
// "sha256:" and 64 hexadecimal digits).
//
// The record is outside input: a key given twice anywhere, a required key missing or a value of
// another type fails the whole record; unknown keys are skipped.
//
// The Linux build the program installs is the release's unpacked ("one folder") x86-64 build,
// the same archived form as the Windows one: the asset "yt-dlp_linux.zip", whose top level holds
// the program "yt-dlp_linux" beside its `_internal` folder.
//
// Pure functions; any thread.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::string_view linux_asset_name = "yt-dlp_linux.zip";
inline constexpr std::string_view linux_program_name = "yt-dlp_linux";

struct YtdlpAsset {
  std::string name;
  std::string browser_download_url;
  std::optional<std::string> digest;
};

struct YtdlpRelease {
  std::string tag_name;
  std::vector<YtdlpAsset> assets;
};

// The record, or the JSON reader's description of the first fault.
std::expected<YtdlpRelease, std::string> read_release(std::string_view body);

// The first asset named exactly "yt-dlp_linux.zip".
const YtdlpAsset* find_linux_asset(std::span<const YtdlpAsset> assets);

// The 64 hexadecimal digits after "sha256:" (exact case), lower-cased; none for anything else.
std::optional<std::string> parse_sha256_digest(std::string_view digest);

}  // namespace velmora
