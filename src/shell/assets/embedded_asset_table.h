#pragma once
// The tables that velmora_embed_assets generates from the page's build; only
// embedded_assets.cpp reads them.

#include <cstddef>
#include <span>
#include <string_view>

namespace velmora::embedded {

struct File {
  std::string_view path;
  const unsigned char* brotli;
  std::size_t brotli_size;
  std::size_t size;  // decoded
};

struct PageScripts {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

// Sorted by path.
extern const std::span<const File> files;
extern const std::span<const PageScripts> page_scripts;

}  // namespace velmora::embedded
