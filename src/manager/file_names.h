#pragma once
// Safe and free file names for downloads. sanitize_file_name turns any text
// (a server's file name, a title, a subfolder) into one name that is safe on
// Windows file systems too (shares, removable drives), so a file moved there
// keeps its name; unique_target_name finds the first name that is free in a
// folder, both on disk (the file or its part file) and among the names the
// list's other HTTP downloads will write there (their files and their part
// files). Names keep to the byte limit of engine/file_name_fit.h.
//
// Pure functions apart from the look-ups on disk; thread-safe.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_name_fit.h"

namespace velmora {

// One safe file or folder name; may be empty (callers decide what that means).
// Replaces the characters " * / : < > ? \ | and control characters with "_",
// trims white space, drops trailing dots and blanks and leading dots, keeps at
// most 180 characters, puts "_" before a reserved device name (CON, PRN, AUX,
// NUL, COM0-9, LPT0-9 before the first dot, any case) and then keeps at most
// max_target_name_bytes.
std::string sanitize_file_name(std::string_view text);

// Whether `name` is taken in `folder`: an entry of that name exists (of any
// kind; a failed look-up counts as free), or its part file does, or it or its
// part file's name is one of `names` or of their part files' names (ASCII
// case ignored). `names` are the file names of the folder's other downloads.
bool target_name_taken(const std::filesystem::path& folder, std::string_view name,
                       const std::vector<std::string>& names);

// `name` (first cut to the byte limit) when it is free; else the first free
// "stem (n).ext", n = 1 to 9999; `name` itself when all of those are taken too.
std::string unique_target_name(const std::filesystem::path& folder, std::string_view name,
                               const std::vector<std::string>& names);

}  // namespace velmora
