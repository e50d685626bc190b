#pragma once
// File names that fit Linux's limit of 255 bytes per name. A download's file name leaves room
// for its part file's ".vlpart", and whenever a piece is added to a name (an extension from
// the content type, " (n)" for a taken name) the result is cut again: from the end of the
// stem, so the extension and the number stay, and always between two characters. Pure
// functions, any thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// Appended to the target's name, not substituted: film.mp4 gets film.mp4.vlpart.
inline constexpr std::string_view part_file_extension = ".vlpart";
// NAME_MAX of Linux file systems.
inline constexpr std::size_t max_name_bytes = 255;
// The longest file name a download takes, so that its part file's name fits too.
inline constexpr std::size_t max_target_name_bytes = max_name_bytes - part_file_extension.size();

// The part file of a target: the target's text followed by ".vlpart".
std::filesystem::path part_file_path(const std::filesystem::path& target);

// The longest beginning of `utf8` of at most `max_bytes` bytes that does not end inside a
// character.
std::string_view cut_utf8_bytes(std::string_view utf8, std::size_t max_bytes);

// The stem and the extension of a name: the extension begins at the last dot unless that dot
// is the first character ("archive.tar" + ".gz"; ".bashrc" + ""; "notes" + "").
std::pair<std::string_view, std::string_view> split_extension(std::string_view name);

// `stem` cut so that it and `tail` fit into `max_bytes` together, followed by `tail`.
std::string fit_with_tail(std::string_view stem, std::string_view tail,
                          std::size_t max_bytes = max_target_name_bytes);

// `name` itself when it fits into `max_bytes`, else cut from the end of its stem.
std::string fit_file_name(std::string_view name, std::size_t max_bytes = max_target_name_bytes);

}  // namespace velmora
