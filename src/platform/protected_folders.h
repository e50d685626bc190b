#pragma once
// The protected-folder test: a target folder is refused when it lies inside a folder of the
// system, of installed programs or of the session's start-up, or inside the program's own
// data. On Linux these are the XDG config and data homes, the session's start-up and
// application-menu folders, and the system folders; the Windows folders named by environment
// variables count too. Paths are compared in their canonical form (absolute, "." and ".."
// resolved, links followed as far as they exist), so neither ".." nor a link can lead a path out
// of the test. Reads the environment on every call; no state; any thread.

#include <filesystem>
#include <string_view>
#include <vector>

namespace velmora {

// The canonical form of `path` (std::filesystem::weakly_canonical of its absolute form); the
// lexically normal absolute form when the file system cannot be asked.
std::filesystem::path canonical_form(const std::filesystem::path& path);

// The protected folders of this session, each in canonical form.
std::vector<std::filesystem::path> linux_protected_folders();

// Whether `path` is `folder` or lies inside it, compared name by name (so /optical is not
// inside /opt). Both must be canonical.
bool is_within_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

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
// by name, is_within_folder).
bool is_protected_folder(const std::filesystem::path& folder);

}  // namespace velmora
