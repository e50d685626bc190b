#pragma once
// The protected-folder test: a target folder is refused when it lies inside a folder of the
// system, of installed programs or of the session's start-up, or inside the program's own
// data. The path is made canonical first (links followed, "." and ".." resolved), so neither
// can lead past the test. Reads the environment on every call; no state; any thread.

#include <filesystem>
#include <string_view>

namespace velmora {

// The environment variables of the Windows folders, tested in this order (set in tests, and
// wherever a compatibility layer sets them).
inline constexpr std::string_view protected_folder_variables[] = {
    "APPDATA", "LOCALAPPDATA", "SystemRoot", "ProgramData", "ProgramFiles", "ProgramFiles(x86)"};

// True when `variable` is set, valid UTF-8 and not empty, and `lowered_path` begins with its
// value (in canonical form when it is an absolute path), fully lower-cased. A plain prefix
// test: a sibling whose name extends the folder's name counts too.
bool starts_with_env_folder(std::string_view lowered_path, std::string_view variable);

// True when the canonical form of `folder` passes starts_with_env_folder for one of the
// variables above, or is one of the Linux protected folders or lies inside one (compared name
// by name, see platform/protected_folders.h).
bool is_protected_folder(const std::filesystem::path& folder);

}  // namespace velmora
