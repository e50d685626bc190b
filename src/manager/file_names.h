#pragma once
// Safe and free file names for downloads. sanitize_file_name turns any text
// (a server's file name, a title, a subfolder) into one name that is safe on
// Windows file systems too (shares, removable drives), so a file moved there
// keeps its name; unique_target_name finds the first name that is free in a
// folder, both on disk (the file or its part file) and among the names the
// list's other HTTP downloads will write there.
//
// Pure functions apart from the look-ups on disk; thread-safe.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Appended, not substituted: film.mp4 gets film.mp4.vlpart.
inline constexpr std::string_view part_file_extension = ".vlpart";

// One safe file or folder name; may be empty (callers decide what that means).
// Replaces the characters " * / : < > ? \ | and control characters with "_",
// trims white space, drops trailing dots and blanks and leading dots, keeps at
// most 180 characters (and 240 bytes), and puts "_" before a reserved device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9 before the first dot, any case).
std::string sanitize_file_name(std::string_view text);

// The part file of a target: the target's text followed by ".vlpart".
std::filesystem::path part_file_path(const std::filesystem::path& target);

// Whether `name` is taken in `folder`: an entry of that name exists (of any
// kind; a failed look-up counts as free), or its part file does, or `names`
// holds it (ASCII case ignored).
bool target_name_taken(const std::filesystem::path& folder, std::string_view name,
                       const std::vector<std::string>& names);

// `name` when it is free; else the first free "stem (n).ext", n = 1 to 9999;
// `name` itself when all of those are taken too.
std::string unique_target_name(const std::filesystem::path& folder, std::string_view name,
                               const std::vector<std::string>& names);

}  // namespace velmora
