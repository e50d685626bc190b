#pragma once
// The page's files (index.html, its script bundle and its style sheet), built into the program
// at build time and stored Brotli-compressed; a request path is the file's path in the page's
// build with a leading '/' ("/index.html", "/assets/index-<hash>.js"). Each lookup decodes the
// file afresh, so nothing decoded stays in memory after it is served. Everything here is
// read-only data: any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The decoded bytes of the file at `path`; none for a path that is not a file of the page.
std::optional<std::string> embedded_asset(std::string_view path);

// The media type to serve `path` with, from its extension ("text/html", "text/javascript",
// ...); "application/octet-stream" for an extension not listed.
std::string_view asset_content_type(std::string_view path);

// The script sources the page at `path` may run, in the form a content-security policy takes
// them ('sha256-<Base64 of the SHA-256 of the script>', quotes included): one per script the
// page loads. Empty for every path but a page's.
std::span<const std::string_view> asset_script_hashes(std::string_view path);

// Every path of the page's files, sorted.
std::vector<std::string_view> embedded_asset_paths();

}  // namespace velmora
