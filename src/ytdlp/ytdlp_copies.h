#pragma once
// The updated copies of yt-dlp in the updates folder (`yt-dlp-updates` in the data folder) and
// the choice of the copy that runs. The folder holds `update.json` (ytdlp_update_state.h), one
// folder per installed version (named by the version, holding `yt-dlp.exe` and the marker
// `verified`), and, only while an install runs, "<version>.tmp" and "<version>.zip".
//
// A verified copy is an entry whose name is valid UTF-8 and that holds a file `verified` and a
// file `yt-dlp.exe` (links followed, folders refused), where the marker holds the SHA-256 of
// `yt-dlp.exe` and the program still matches it: a copy changed after its test run is no longer
// trusted. A folder without a good marker (an install that stopped half way) is not a copy and
// is never touched here; an install folder "<version>.tmp" that already has its marker counts,
// ordering as newer than the version itself.
//
// Exactly one copy runs at a time, through the override of sidecar_paths.h: none is the copy
// shipped in the tools folder (the base copy, never listed or removed here). The choice is the
// newest verified copy, unless the base copy is known to be as new, and never a version the user
// rolled back from.
//
// No lock of its own (the override has its own); callers serialise changes to the folder (see
// ytdlp_updater.h). Blocking file work; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::string_view verified_marker_name = "verified";
inline constexpr std::string_view copy_program_name = "yt-dlp.exe";

// The entry's name when it is a verified copy.
std::optional<std::string> read_verified_copy_version(const std::filesystem::path& entry);

// The verified copies' names, newest first (an unreadable folder has none).
std::vector<std::string> find_verified_copies(const std::filesystem::path& folder);

// Marks `copy` (a folder holding yt-dlp.exe) verified; the system's text of the error when it
// can't.
std::optional<std::string> write_verified_marker(const std::filesystem::path& copy);

// The newest copy that is not `rolled_back`, when it is newer than `base_version` or that is
// unknown; none: the base copy.
std::optional<std::string> choose_ytdlp_copy(const std::vector<std::string>& copies,
                                             const std::optional<std::string>& base_version,
                                             const std::optional<std::string>& rolled_back);

// Points the override at the chosen copy's program, or clears it.
void select_ytdlp_copy(const std::filesystem::path& folder,
                       const std::optional<std::string>& base_version,
                       const std::optional<std::string>& rolled_back);

// Removes every verified copy but the two newest, each with all its content; a removal that
// fails is passed over.
void prune_verified_copies(const std::filesystem::path& folder);

}  // namespace velmora
