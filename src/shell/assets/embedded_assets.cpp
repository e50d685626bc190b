/*
 * Serves the page's files out of the tables generated at build time. A request path is looked up
 * by exact comparison, and the file's Brotli data is decoded into a new string for each call.
 * Content types come from the path's ending alone, and script hashes from the separate page table.
 * Nothing here changes shared state.
 */
#include "shell/assets/embedded_assets.h"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "core/log.h"
#include "shell/assets/embedded_asset_table.h"

namespace velmora {

namespace {

const embedded::File* find_file(std::string_view path) {
  // The pointer leads into the static table, so it stays valid for as long as the program runs.
  const auto it = std::ranges::find(embedded::files, path, &embedded::File::path);
  return it == embedded::files.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> embedded_asset(std::string_view path) {
  const embedded::File* file = find_file(path);
  if (file == nullptr) return std::nullopt;
  std::string bytes(file->size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes decoded; a count below the
  // recorded size is treated as a failure too.
  std::size_t decoded = bytes.size();
  const auto result = BrotliDecoderDecompress(file->brotli_size, file->brotli, &decoded,
                                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file->size) {
    // Only a broken build gets here: the data was made and checked by this program's build.
    log_error(fmt::format("The built-in page file {} could not be decoded.", path));
    return std::nullopt;
  }
  return bytes;
}

std::string_view asset_content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  // The dot is part of each ending, so "/a.mjs" does not match ".js", nor does "/a.json". Case
  // counts.
  for (const auto& [extension, type] : types) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

std::span<const std::string_view> asset_script_hashes(std::string_view path) {
  const auto it = std::ranges::find(embedded::page_scripts, path, &embedded::PageScripts::path);
  // An unknown path and a page without scripts both give an empty span.
  if (it == embedded::page_scripts.end()) return {};
  return it->hashes;
}

std::vector<std::string_view> embedded_asset_paths() {
  std::vector<std::string_view> paths;
  // The views refer to the table's own text and remain valid after the call, in the table's order.
  for (const embedded::File& file : embedded::files)
    paths.push_back(file.path);
  return paths;
}

}  // namespace velmora
