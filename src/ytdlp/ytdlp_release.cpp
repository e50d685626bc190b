/*
 * Parses the release feed's JSON into a record and then answers two questions about it: which
 * asset is the Linux build, and what checksum a digest text carries. A parse fault comes back as
 * text. The two lookups report absence as null or nullopt, so their caller words the message.
 */
#include "ytdlp/ytdlp_release.h"

#include <algorithm>

#include "core/json/record_reader.h"
#include "core/unicode.h"

namespace velmora {

json::Status read(const json::Value& value, YtdlpAsset& asset) {
  json::RecordReader reader("struct Asset");
  reader.required("name", asset.name)
      .required("browser_download_url", asset.browser_download_url)
      .optional("digest", asset.digest);
  return reader.read(value);
}

namespace {

json::Status read_release_record(const json::Value& value, YtdlpRelease& release) {
  json::RecordReader reader("struct Release");
  reader.required("tag_name", release.tag_name).required("assets", release.assets);
  return reader.read(value);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::expected<YtdlpRelease, std::string> read_release(std::string_view body) {
  auto release = json::read_document<YtdlpRelease>(
      body, {.duplicates = json::DuplicateKeys::refuse}, read_release_record);
  if (!release) return std::unexpected(release.error().text());
  // Later steps compare the tag and name folders with it; an untrimmed "2025.10.22\n" would have
  // its last piece read as 0.
  release->tag_name = std::string(unicode::trim_white_space(release->tag_name));
  return std::move(*release);
}

const YtdlpAsset* find_linux_asset(std::span<const YtdlpAsset> assets) {
  auto it = std::ranges::find(assets, linux_asset_name, &YtdlpAsset::name);
  // Points into the caller's span, so it is valid only while those assets live.
  return it == assets.end() ? nullptr : &*it;
}

std::optional<std::string> parse_sha256_digest(std::string_view digest) {
  constexpr std::string_view prefix = "sha256:";
  if (!digest.starts_with(prefix)) return std::nullopt;
  std::string hex = unicode::ascii_lowercase(digest.substr(prefix.size()));
  // Lower-casing came first, so is_hex_digit need only accept a to f.
  if (hex.size() != 64 || !std::ranges::all_of(hex, is_hex_digit)) return std::nullopt;
  return hex;
}

}  // namespace velmora
