#include "engine/file_name_fit.h"

namespace velmora {

std::filesystem::path part_file_path(const std::filesystem::path& target) {
  return std::filesystem::path(target.native() + std::string(part_file_extension));
}

std::string_view cut_utf8_bytes(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  std::size_t end = max_bytes;
  // Step back to the start of the character the cut falls in.
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
    --end;
  return utf8.substr(0, end);
}

std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return {name.substr(0, dot), name.substr(dot)};
}

std::string fit_with_tail(std::string_view stem, std::string_view tail, std::size_t max_bytes) {
  if (tail.size() >= max_bytes) {
    // Nothing of the stem fits: what is left is the start of the whole.
    return std::string(cut_utf8_bytes(std::string(stem) + std::string(tail), max_bytes));
  }
  std::string fitted(cut_utf8_bytes(stem, max_bytes - tail.size()));
  fitted += tail;
  return fitted;
}

std::string fit_file_name(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return std::string(name);
  const auto [stem, extension] = split_extension(name);
  return fit_with_tail(stem, extension, max_bytes);
}

}  // namespace velmora
