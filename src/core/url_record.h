#pragma once
// The parts of an address read the way browsers read a link: leading and trailing controls
// and blanks dropped, tabs and line breaks removed, a backslash read as a slash in the special
// schemes (http, https, ws, wss, ftp, file), the scheme's default port dropped, dot segments
// resolved, and each part percent-encoded with the set of bytes browsers encode there. A
// reference is resolved against a base record. Plain values; pure functions, safe from any
// thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct UrlRecord {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // as parse_url_host writes it; none for "mailto:x"
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  // Either one opaque text ("mailto:x" keeps "x") or the segments between slashes.
  bool opaque_path = false;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const;
  // "/" and the segments joined, or the opaque text.
  std::string path_text() const;
  // The whole address written out.
  std::string href() const;
};

// The default port of a special scheme; none for "file" and any other scheme.
std::optional<std::uint16_t> special_default_port(std::string_view scheme);

// Reads `input` as an address, or as a reference against `base` when there is one. Fails
// with one plain sentence when browsers would refuse it.
std::expected<UrlRecord, std::string> parse_url_record(std::string_view input,
                                                       const UrlRecord* base = nullptr);

}  // namespace velmora
