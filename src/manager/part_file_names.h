#pragma once
// The name of a running HTTP download's part file, as the engine asks for it. When the part
// file's name is taken by something the download did not make, the download moves to the
// next free name for its original name in its folder, by the same rules as an add (files and
// part files on disk, the other downloads' names and their part files), and shows that name.
// Once the engine has made the download's own part file, the entry records it and is saved
// at once, so that a process killed a moment later still knows the file is its own and a
// later run never drifts to another name.
//
// Both run on the job's thread while the engine works on `job.engine`, take `downloads` (and
// `store` inside it) and keep the entry's copy of the job in step with the running one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "manager/job.h"
#include "manager/manager.h"

namespace velmora {

// Moves the download to the first free name for `original_name`; the new part path, none
// when no other name is free.
std::optional<std::filesystem::path> move_to_free_name(Manager& manager, std::uint64_t id,
                                                       FileJob& job,
                                                       const std::string& original_name);

// Records that the download made its own part file at its job's `part_path`, and saves it.
void record_part_file(Manager& manager, std::uint64_t id, const FileJob& job);

}  // namespace velmora
