/*
 * Decides whether a link is taken over, by passing it through a chain of refusals and finally
 * looking up its file extension. match_catch_rules() tests the switch, the scheme, the size and
 * the skipped sites first, and picks a file name only when none of them refuses. Lookups
 * lower-case the link's side only, so the lists in the rules must already be lower case and bare;
 * normalize_site_list() brings typed entries into that form.
 */
#include "settings/catch_rules.h"

#include <algorithm>

#include "core/unicode.h"

namespace velmora {
namespace {

constexpr std::array<std::string_view, 45> built_in_extensions = {
    "zip",        "rar",  "7z",  "tar", "gz",  "tgz",  "bz2", "xz",   "zst", "exe",  "msi", "msix",
    "msixbundle", "appx", "apk", "dmg", "iso", "img",  "pdf", "epub", "doc", "docx", "xls", "xlsx",
    "ppt",        "pptx", "mp4", "mkv", "avi", "mov",  "wmv", "webm", "flv", "m4v",  "3gp", "mpg",
    "mpeg",       "mp3",  "m4a", "aac", "wav", "flac", "ogg", "opus", "wma"};

// Everything after the first "://", or the whole text when there is none.
std::string_view after_scheme(std::string_view text) {
  std::size_t at = text.find("://");
  return at == std::string_view::npos ? text : text.substr(at + 3);
}

// The last path segment of a link: no scheme, no query or fragment, nothing
// for a bare host.
std::string_view name_from_link(std::string_view url) {
  std::string_view rest = after_scheme(url);
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  rest.remove_prefix(slash + 1);
  return rest.substr(rest.rfind('/') + 1);
}

bool has_listed_extension(const CatchRules& rules, std::string_view name) {
  std::size_t sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".zip" is refused; "a.tar.gz" is
  // judged by "gz" alone.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  // The bound is in bytes and applies before the lookup, so a listed extension longer than 12
  // bytes can never match.
  if (ext.empty() || ext.size() > 12) return false;
  std::string lower = unicode::to_lower(ext);
  return std::ranges::find(rules.extensions, lower) != rules.extensions.end();
}

}  // namespace

CatchRules::CatchRules() : extensions(built_in_extensions.begin(), built_in_extensions.end()) {}

CatchRules make_default_catch_rules() {
  return CatchRules{};
}

bool is_host_in_sites(std::span<const std::string> sites, std::string_view address) {
  std::string_view host = after_scheme(address);
  host = host.substr(0, host.find_first_of("/?#"));
  if (std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // Before the port: after the closing bracket of an IPv6 address, else at the first ":".
  const std::size_t bracket = host.starts_with('[') ? host.find(']') : std::string_view::npos;
  // "[::1]:8080" gives "[::1]" and "a.com:80" gives "a.com"; with no port the host stays whole.
  host = host.substr(0, bracket != std::string_view::npos ? bracket + 1 : host.find(':'));
  std::string lower = unicode::to_lower(host);
  if (lower.empty()) return false;
  for (const std::string& site : sites) {
    if (lower == site) return true;
    std::string_view h = lower;
    // The character before the suffix must be a dot: for site "a.com", "files.a.com" has one at
    // index 11 - 5 - 1 = 5, while "ba.com" has "b" at index 0. The size test comes first so that
    // the index cannot wrap below zero.
    if (h.size() > site.size() && h.ends_with(site) && h[h.size() - site.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

bool match_catch_rules(const CatchRules& rules, std::string_view url,
                       const std::optional<std::string>& file_name,
                       std::optional<std::uint64_t> size,
                       const std::optional<std::string>& page_url) {
  if (!rules.enabled) return false;
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  // A size of 0 counts as unknown, like an absent one, and passes. With min_size 1000, 999 is
  // refused and 1000 goes on.
  if (size && *size != 0 && *size < rules.min_size) return false;
  if (is_host_in_sites(rules.skip_sites, url)) return false;
  if (page_url && is_host_in_sites(rules.skip_sites, *page_url)) return false;
  // The name supplied by the caller wins over the link, whose last segment may have nothing to do
  // with the file; an empty name falls back to the link.
  std::string_view name =
      file_name && !file_name->empty() ? std::string_view(*file_name) : name_from_link(url);
  return has_listed_extension(rules, name);
}

std::vector<std::string> normalize_site_list(std::span<const std::string> entries,
                                             std::span<const std::string_view> prefixes,
                                             TrailingSlashes slashes) {
  std::vector<std::string> out;
  for (const std::string& entry : entries) {
    std::string text = unicode::to_lower(unicode::trim_white_space(entry));
    for (std::string_view prefix : prefixes) {
      if (text.starts_with(prefix)) text.erase(0, prefix.size());
    }
    if (slashes == TrailingSlashes::drop) {
      while (text.ends_with('/'))
        text.pop_back();
    }
    if (text.empty() || std::ranges::find(out, text) != out.end()) continue;
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace velmora
