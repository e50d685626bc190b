#pragma once
// Unpacking a downloaded yt-dlp release into its staging folder. The archive is unpacked by
// bsdtar (libarchive-tools, found on PATH) with "-xf <archive> -C <staging>", which already
// refuses entries that climb out with "..", absolute paths and writes through links; what it
// leaves is checked again: a link anywhere in the tree that points outside the staging folder
// fails the unpack. The release's program ("yt-dlp_linux" at the top of the archive, a regular
// file) is then made available as the executable `yt-dlp.exe` that every copy of yt-dlp has.
//
// bsdtar runs with the program's own environment, its output discarded, waited for to its end.
// Blocking; any thread; the caller owns the staging folder.

#include <filesystem>
#include <string_view>

namespace velmora {

inline constexpr std::string_view unpack_program = "bsdtar";

// True when the program now is `staging`/yt-dlp.exe; false for a bsdtar that did not start or
// failed, a link out of the folder, or no program unpacked. What was unpacked stays either way.
bool unpack_release_archive(const std::filesystem::path& archive,
                            const std::filesystem::path& staging);

}  // namespace velmora
