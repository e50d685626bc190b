#include "settings/catch_rules.h"

#include <algorithm>

#include "core/unicode.h"
#include "core/url.h"
#include "core/url_host.h"

namespace velmora {
namespace {

constexpr std::array<std::string_view, 45> built_in_extensions = {
    "zip",        "rar",  "7z",  "tar", "gz",  "tgz",  "bz2", "xz",   "zst", "exe",  "msi", "msix",
    "msixbundle", "appx", "apk", "dmg", "iso", "img",  "pdf", "epub", "doc", "docx", "xls", "xlsx",
    "ppt",        "pptx", "mp4", "mkv", "avi", "mov",  "wmv", "webm", "flv", "m4v",  "3gp", "mpg",
    "mpeg",       "mp3",  "m4a", "aac", "wav", "flac", "ogg", "opus", "wma"};

// The last path segment of a link with its escapes read; nothing for a bare host or a path that
// ends in "/".
std::string name_from_link(const Url& url) {
  const std::string_view path = url.path();
  return percent_decode_utf8(path.substr(path.rfind('/') + 1));
}

// A listed site written as an address's host is: the same IDNA and IPv4 forms.
std::string site_host(const std::string& site) {
  return parse_url_host(site, true).value_or(site);
}

bool host_in_sites(std::span<const std::string> sites, std::string_view host) {
  for (const std::string& site : sites) {
    const std::string listed = site_host(site);
    if (host == listed) return true;
    if (host.size() > listed.size() && host.ends_with(listed) &&
        host[host.size() - listed.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

bool has_listed_extension(const CatchRules& rules, std::string_view name) {
  std::size_t sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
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
  const auto url = Url::parse(address);
  return url && host_in_sites(sites, url->host());
}

bool match_catch_rules(const CatchRules& rules, std::string_view url,
                       const std::optional<std::string>& file_name,
                       std::optional<std::uint64_t> size,
                       const std::optional<std::string>& page_url) {
  if (!rules.enabled) return false;
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  if (size && *size != 0 && *size < rules.min_size) return false;
  const auto link = Url::parse(url);
  if (!link || host_in_sites(rules.skip_sites, link->host())) return false;
  if (page_url && is_host_in_sites(rules.skip_sites, *page_url)) return false;
  if (file_name && !file_name->empty()) return has_listed_extension(rules, *file_name);
  return has_listed_extension(rules, name_from_link(*link));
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
