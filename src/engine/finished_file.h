#pragma once
// Moving a finished part file into its final name. A name that is taken in the folder is
// never replaced in passing: the rename itself refuses to replace (so a file that appears
// between a look and the move is safe too) and the next numbered name is tried, "report.pdf",
// then "report (1).pdf" up to "report (9999).pdf". Only when every one of them is taken does
// the file replace the one of its own name, and then only a file or a link (never a folder),
// inside the folder itself. Any thread; the folder is the caller's to keep stable.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// The n-th alternative of `file_name`: the stem, " (n)" and the extension, where the
// extension starts at the last dot unless that dot is the first character; the stem is cut
// as much as the name's byte limit asks.
std::string numbered_file_name(std::string_view file_name, unsigned n);

// Moves `part_path` to the first free name for `file_name` in `dir`; the final path, or the
// system's error text (the part file then stays where it is). `file_name` must be one plain
// name, not a path.
std::expected<std::filesystem::path, std::string> pick_free_name(
    const std::filesystem::path& part_path, const std::filesystem::path& dir,
    std::string_view file_name);

}  // namespace velmora
