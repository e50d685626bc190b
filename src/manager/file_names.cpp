#include "manager/file_names.h"

#include <fmt/format.h>

#include <array>
#include <system_error>
#include <unordered_set>

#include "core/unicode.h"
#include "engine/finished_file.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_name_chars = 180;
constexpr std::string_view forbidden = "\"*/:<>?\\|";

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Length of the UTF-8 sequence a lead byte opens; `text` is valid UTF-8.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The characters that must not stand in a name become "_".
std::string replace_forbidden(std::string_view valid_utf8) {
  std::string out;
  out.reserve(valid_utf8.size());
  for (std::size_t i = 0; i < valid_utf8.size();) {
    const auto lead = static_cast<unsigned char>(valid_utf8[i]);
    const std::size_t length = sequence_length(lead);
    char32_t c = lead;
    if (length == 2) {
      c = ((lead & 0x1FU) << 6) | (static_cast<unsigned char>(valid_utf8[i + 1]) & 0x3FU);
    }
    const bool bad = (length <= 2 && is_control(c)) ||
                     (length == 1 && forbidden.find(static_cast<char>(c)) != forbidden.npos);
    if (bad) {
      out.push_back('_');
    } else {
      out.append(valid_utf8.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string_view trim_end_dots_and_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' '))
    text.remove_suffix(1);
  return text;
}

std::string_view trim_start_dots(std::string_view text) {
  while (!text.empty() && text.front() == '.')
    text.remove_prefix(1);
  return text;
}

bool is_device_name(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view name : plain) {
    if (unicode::equals_ignore_ascii_case(stem, name)) return true;
  }
  return stem.size() == 4 &&
         (unicode::starts_with_ignore_ascii_case(stem, "COM") ||
          unicode::starts_with_ignore_ascii_case(stem, "LPT")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

// The file or its part file is on disk.
bool taken_on_disk(const fs::path& folder, std::string_view name) {
  const fs::path target = folder / name;
  return entry_exists(target) || entry_exists(part_file_path(target));
}

// The other downloads' names and their part files' names, in ASCII lower case.
std::unordered_set<std::string> names_in_use(const std::vector<std::string>& names) {
  std::unordered_set<std::string> lowered;
  for (const std::string& name : names) {
    std::string lower = unicode::ascii_lowercase(name);
    lowered.insert(lower + std::string(part_file_extension));
    lowered.insert(std::move(lower));
  }
  return lowered;
}

// A name meets another download's when the two, or their part files, share a name.
bool meets(const std::unordered_set<std::string>& in_use, std::string_view name) {
  const std::string lower = unicode::ascii_lowercase(name);
  return in_use.contains(lower) || in_use.contains(lower + std::string(part_file_extension));
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  // Names are stored as text, so bytes that are not UTF-8 become U+FFFD first.
  const std::string replaced = replace_forbidden(unicode::decode_utf8_lossy(text));
  std::string_view name = unicode::trim_white_space(replaced);
  name = trim_start_dots(trim_end_dots_and_blanks(name));
  name = unicode::cut_chars(name, max_name_chars);
  const std::string_view stem = name.substr(0, name.find('.'));
  const std::string safe =
      !stem.empty() && is_device_name(stem) ? fmt::format("_{}", name) : std::string(name);
  return std::string(cut_utf8_bytes(safe, max_target_name_bytes));
}

bool target_name_taken(const fs::path& folder, std::string_view name,
                       const std::vector<std::string>& names) {
  return taken_on_disk(folder, name) || meets(names_in_use(names), name);
}

std::string unique_target_name(const fs::path& folder, std::string_view name,
                               const std::vector<std::string>& names) {
  // The names are looked up in a set: up to 10,000 candidates are tried
  // against the whole list.
  const std::unordered_set<std::string> in_use = names_in_use(names);
  auto taken = [&](std::string_view candidate) {
    return taken_on_disk(folder, candidate) || meets(in_use, candidate);
  };
  const std::string fitted = fit_file_name(name);
  if (!taken(fitted)) return fitted;
  for (unsigned i = 1; i <= 9999; ++i) {
    std::string candidate = numbered_file_name(fitted, i);
    if (!taken(candidate)) return candidate;
  }
  return fitted;
}

}  // namespace velmora
