#pragma once
// The engine's side of the link probe: what a link points to, decided before it is added.
//
// The Manager runs the whole probe and keeps its state (link and probe contexts, the probe
// cache, logins and cookies); this file holds the rules below it. check_probe_link trims the
// link and refuses what is not http or https and the links of DRM streaming services, before
// anything is sent or stored. probe_link then races the plain-file probe against the media
// probe, which the caller has already started as a task of its own: a plain file (or a 401)
// cancels the media probe, while a web page, a streaming playlist, a failed request or an
// unexpected status leaves the outcome to it. describe_plain_file gives the one choice a
// plain file offers, from which the Manager builds its probe result.
//
// Pure functions apart from the one request of probe_link, which blocks its calling thread;
// any number may run at once.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/link.h"
#include "engine/remote_file_probe.h"
#include "net/header_list.h"
#include "net/http_client.h"

namespace velmora {

inline constexpr std::string_view link_scheme_error =
    "Enter a link starting with http:// or https://";

// One row of the table of streaming services that protect their content with DRM: a link
// matches when its host is the domain or ends with "." and the domain, and, for a row with a
// path prefix, its lower-cased path begins with the prefix.
struct DrmService {
  std::string_view name;
  std::string_view domain;
  std::string_view path_prefix;  // empty: any path
};

std::span<const DrmService> drm_services();

// The display name of the first row that matches the link; none for other links and for a
// link that does not parse.
std::optional<std::string_view> drm_service_for(const Link& link);

// The link without white space around it, or the sentence that refuses it. A link that
// begins well but is no address is not refused here: the probe's request fails on it.
std::expected<Link, std::string> check_probe_link(std::string_view link);

// A content type that sends the link to the media tools: a web page or a streaming playlist.
bool is_media_content_type(std::string_view content_type);

// A plain-probe answer that still belongs to the media probe: a media content type, or a
// name ending in ".m3u8" or ".mpd".
bool needs_media_probe(const FileProbe& probe);

struct LinkProbeRequest {
  Link link;  // as check_probe_link returned it
  // Sent after Range, as the caller built them: Referer, Cookie, then Authorization.
  HeaderList headers;
  // A playlist entry: always the media probe's, no request is made.
  std::optional<std::uint32_t> item;
};

// The plain side's decision. A FileProbe: the link is a plain file. No value: the media
// probe's answer is the outcome, and the caller waits for it. An error: the login marker of a
// 401. In the first and last case `cancel_media` has been called.
using LinkProbeVerdict = std::expected<std::optional<FileProbe>, std::string>;

LinkProbeVerdict probe_link(const HttpClient& client, const LinkProbeRequest& request,
                            const std::function<void()>& cancel_media,
                            const FileNameSanitizer& sanitize);

// The one choice of a plain file's probe result.
struct PlainFileChoice {
  std::string title;  // the file name
  std::string site;
  std::string option_id;
  std::string label;
  std::string ext;                    // ASCII lower case, without the dot; may be empty
  std::optional<std::uint64_t> size;  // the size estimate and the one part size
};

PlainFileChoice describe_plain_file(const FileProbe& probe);

// The text after the last "." in ASCII lower case; empty without a dot.
std::string file_name_extension(std::string_view name);

}  // namespace velmora
