#pragma once
// Unpacking a downloaded archive (a yt-dlp release, the program's own update) into a staging
// folder. The archive is unpacked by bsdtar (libarchive-tools, found on PATH) with
// "-xf <archive> -C <staging>", which already refuses entries that climb out with "..", absolute
// paths and writes through links; what it leaves is checked again: a link anywhere in the tree
// that points outside the staging folder fails the unpack. For yt-dlp, the release's program
// ("yt-dlp_linux" at the top of the archive, a regular file) is then made available as the
// executable `yt-dlp.exe` that every copy of yt-dlp has.
//
// bsdtar runs with the program's own environment, its output discarded, waited for to its end.
// Blocking; any thread; the caller owns the staging folder.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view unpack_program = "bsdtar";

// Unpacks and checks; the error is one sentence: bsdtar's own first complaint (an entry with
// "..", say), that it could not start, or the link that leads out of the folder.
std::expected<void, std::string> unpack_archive_inside(const std::filesystem::path& archive,
                                                       const std::filesystem::path& staging);

// True when the program now is `staging`/yt-dlp.exe; false for a bsdtar that did not start or
// failed, a link out of the folder, or no program unpacked. What was unpacked stays either way.
bool unpack_release_archive(const std::filesystem::path& archive,
                            const std::filesystem::path& staging);

}  // namespace velmora
