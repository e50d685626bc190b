#pragma once
// Putting a finished file on the disk before anything records it as finished: its data and
// size, then its entry in its folder (a rename lives in the folder, not in the file). Without
// this a power cut soon after could leave a download reported done whose file is empty, full
// of zeros or not there. Blocks until the disk has it; no state; any thread.

#include <expected>
#include <filesystem>
#include <string>

namespace velmora {

// fsync of `file`, then of its folder; the system's error text when either fails.
std::expected<void, std::string> sync_file_and_folder(const std::filesystem::path& file);
// fsync of the folder `file` lies in, for a file whose data and size are on the disk already
// and that was renamed or linked there since.
std::expected<void, std::string> sync_folder_entry(const std::filesystem::path& file);

}  // namespace velmora
