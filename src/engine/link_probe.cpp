/*
 * Sorts links into plain files and those left to the media tools, after turning away DRM services.
 * check_probe_link looks the link up in the service table, and the Link it returns travels in the
 * request to probe_link. That makes one request, and needs_media_probe judges the answer by
 * content type and file name. For a plain file, the resulting FileProbe supplies what
 * describe_plain_file shows.
 */
#include "engine/link_probe.h"

#include <algorithm>
#include <array>

#include "core/unicode.h"
#include "core/url.h"

namespace velmora {
namespace {

// Domains and prefixes must be lower case, because drm_service_for lowers the link's host and path
// before comparing. The amazon.com row needs its prefix, or every link to the shop would be
// refused.
constexpr std::array<DrmService, 15> drm_service_table{{
    {"Netflix", "netflix.com", ""},
    {"Disney+", "disneyplus.com", ""},
    {"Prime Video", "primevideo.com", ""},
    {"Prime Video", "amazon.com", "/gp/video"},
    {"Hulu", "hulu.com", ""},
    {"Max", "max.com", ""},
    {"HBO Max", "hbomax.com", ""},
    {"Apple TV+", "tv.apple.com", ""},
    {"Apple Music", "music.apple.com", ""},
    {"Spotify", "spotify.com", ""},
    {"Tidal", "tidal.com", ""},
    {"Deezer", "deezer.com", ""},
    {"Paramount+", "paramountplus.com", ""},
    {"Peacock", "peacocktv.com", ""},
    {"Crunchyroll", "crunchyroll.com", ""},
}};

constexpr std::array<std::string_view, 7> media_content_types{
    "text/html",
    "application/xhtml+xml",
    "application/vnd.apple.mpegurl",
    "application/x-mpegurl",
    "audio/mpegurl",
    "audio/x-mpegurl",
    "application/dash+xml",
};

// Starts with a space because check_probe_link puts the service's name directly in front.
constexpr std::string_view drm_refusal =
    " protects its videos and music with DRM. Velmora doesn't download from DRM streaming "
    "services.";

bool host_in_domain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::span<const DrmService> drm_services() {
  return drm_service_table;
}

std::optional<std::string_view> drm_service_for(const Link& link) {
  const std::optional<Url>& url = link.url();
  if (!url || url->host().empty()) return std::nullopt;
  const std::string host = unicode::ascii_lowercase(url->host());
  const std::string path = unicode::ascii_lowercase(url->path());
  for (const DrmService& row : drm_service_table) {
    if (host_in_domain(host, row.domain) && path.starts_with(row.path_prefix)) return row.name;
  }
  return std::nullopt;
}

std::expected<Link, std::string> check_probe_link(std::string_view link) {
  std::string_view trimmed = unicode::trim_white_space(link);
  if (!trimmed.starts_with("https://") && !trimmed.starts_with("http://")) {
    return std::unexpected(std::string(link_scheme_error));
  }
  Link checked(trimmed);
  if (auto service = drm_service_for(checked)) {
    return std::unexpected(std::string(*service) + std::string(drm_refusal));
  }
  return checked;
}

bool is_media_content_type(std::string_view content_type) {
  return std::ranges::find(media_content_types, content_type_essence(content_type)) !=
         media_content_types.end();
}

bool needs_media_probe(const FileProbe& probe) {
  if (probe.content_type && is_media_content_type(*probe.content_type)) return true;
  const std::string name = unicode::ascii_lowercase(probe.file_name);
  // Catches a playlist served under a general content type, such as "Live.M3U8" sent as
  // application/octet-stream.
  return name.ends_with(".m3u8") || name.ends_with(".mpd");
}

LinkProbeVerdict probe_link(const HttpClient& client, const LinkProbeRequest& request,
                            const std::function<void()>& cancel_media,
                            const FileNameSanitizer& sanitize) {
  if (request.item) return std::nullopt;
  auto probe = probe_remote_file(client, request.link, request.headers, sanitize);
  if (!probe) {
    if (!probe.error().starts_with(login_required_marker)) return std::nullopt;
    cancel_media();
    return std::unexpected(std::move(probe.error()));
  }
  if (needs_media_probe(*probe)) return std::nullopt;
  // Must stay below the needs_media_probe check: cancelling earlier would stop the very probe
  // whose answer the caller then waits for.
  cancel_media();
  return std::move(*probe);
}

PlainFileChoice describe_plain_file(const FileProbe& probe) {
  return {.title = probe.file_name,
          .site = "Direct link",
          .option_id = "file",
          .label = "Original file",
          .ext = file_name_extension(probe.file_name),
          .size = probe.total};
}

// Unlike split_extension, a leading dot counts: ".bashrc" gives "bashrc". "archive.tar.GZ" gives
// "gz", and "notes." gives an empty string.
std::string file_name_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return unicode::ascii_lowercase(name.substr(dot + 1));
}

}  // namespace velmora
