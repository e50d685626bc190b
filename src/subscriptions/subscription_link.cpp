/*
 * Rewrites a link by peeling it from the outside in: white space, scheme, host, then path
 * segments. A stage that does not match returns the trimmed text at once, so only a link that
 * passes them all is rebuilt. The views passed between the helpers point into the caller's text,
 * and the result is a fresh string.
 */
#include "subscriptions/subscription_link.h"

#include <optional>
#include <vector>

#include "core/unicode.h"

namespace velmora {
namespace {

// The text after "http://" or "https://" (the scheme as written, case and all); none for others.
std::optional<std::string_view> after_scheme(std::string_view link) {
  for (std::string_view scheme : {"https://", "http://"}) {
    if (link.starts_with(scheme)) return link.substr(scheme.size());
  }
  return std::nullopt;
}

bool on_site(std::string_view host, const VideoSite& site) {
  const std::string lower = unicode::ascii_lowercase(host);
  const std::string_view h = lower;
  // The character before the suffix must be a dot, so "m.youtube.com" passes and "notyoutube.com"
  // does not. The size test comes first and keeps that index in range.
  return h == site.domain || (h.size() > site.domain.size() && h.ends_with(site.domain) &&
                              h[h.size() - site.domain.size() - 1] == '.');
}

// The path's segments: cut at "?" or "#", trailing "/" dropped, split at "/".
std::vector<std::string_view> path_segments(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  while (path.ends_with('/'))
    path.remove_suffix(1);
  std::vector<std::string_view> segments;
  // Without this exit the loop would push one empty segment for an empty path.
  if (path.empty()) return segments;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    // For the last segment `slash` is npos, and npos - start still reaches past the end, so substr
    // takes the rest.
    segments.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

bool is_channel_path(const std::vector<std::string_view>& segments) {
  if (segments.size() == 1) return segments[0].starts_with('@');
  if (segments.size() != 2) return false;
  return segments[0] == "c" || segments[0] == "user" || segments[0] == "channel";
}

}  // namespace

std::string normalize_subscription_link(std::string_view link, const VideoSite& site) {
  const std::string_view trimmed = unicode::trim_white_space(link);
  const auto rest = after_scheme(trimmed);
  if (!rest) return std::string(trimmed);
  const std::size_t slash = rest->find('/');
  const std::string_view host = rest->substr(0, slash);
  if (!on_site(host, site) || slash == std::string_view::npos) return std::string(trimmed);
  const std::vector<std::string_view> segments = path_segments(rest->substr(slash + 1));
  if (!is_channel_path(segments)) return std::string(trimmed);
  std::string normal = "https://" + std::string(site.canonical_host);
  for (std::string_view segment : segments)
    normal.append("/").append(segment);
  return normal + "/videos";
}

}  // namespace velmora
