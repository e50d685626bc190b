#pragma once
// The records in which yt-dlp's single JSON document (`-J`) is read: RawInfo for the page,
// RawFormat for one format of an item, RawEntry for one entry of a listing, RawThumbnail and
// RawSub. Only the keys the program uses are read; every other key is skipped with its value.
//
// The document is parsed first into a tree in which a repeated key keeps its later value.
// read_raw_info then checks every field's type strictly ("invalid type: null, expected a
// sequence", "invalid value: integer `-1`, expected u32", "missing field `format_id`"), and
// the first fault anywhere fails the whole document: no format, entry or track is skipped on
// its own. Nothing is interpreted here ("none" codecs, "playlist" types and DRM texts reach
// the option builder unchanged).
//
// Plain data and pure functions; any thread.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"

namespace velmora {

struct RawFormat {
  std::string format_id;
  std::optional<std::string> ext;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<double> fps;
  std::optional<std::string> vcodec;  // "none": no video
  std::optional<std::string> acodec;  // "none": no audio
  std::optional<double> filesize;
  std::optional<double> filesize_approx;
  std::optional<double> tbr;  // kbit/s
  std::optional<double> abr;  // kbit/s
  std::optional<std::string> protocol;
  std::optional<std::int32_t> language_preference;
  std::optional<std::uint32_t> audio_channels;
  std::optional<json::Value> has_drm;  // as printed: true, false or a text such as "maybe"
};

struct RawThumbnail {
  std::string url;
};

struct RawEntry {
  std::optional<std::string> id;
  std::optional<std::string> url;
  std::optional<std::string> webpage_url;
  std::optional<std::string> title;
  std::optional<double> duration;
  std::optional<std::string> thumbnail;
  std::vector<RawThumbnail> thumbnails;
};

struct RawSub {
  std::optional<std::string> name;
};

// Language key as yt-dlp gives it ("en", "de-orig", "live_chat") to its tracks.
using RawSubtitleMap = std::map<std::string, std::vector<RawSub>, std::less<>>;

struct RawInfo {
  std::optional<std::string> id;
  std::optional<std::string> title;
  std::optional<double> duration;
  std::optional<std::string> thumbnail;
  std::optional<std::string> extractor_key;
  std::optional<std::string> extractor;
  std::optional<std::string> webpage_url;
  std::optional<std::string> ext;
  std::optional<bool> is_live;
  std::optional<std::string> type;  // `_type`: "playlist" marks a listing
  std::vector<RawFormat> formats;
  std::optional<std::vector<RawEntry>> entries;
  RawSubtitleMap subtitles;
  RawSubtitleMap automatic_captions;
};

// The record, or the description of the first fault.
std::expected<RawInfo, std::string> read_raw_info(const json::Value& document);

}  // namespace velmora
