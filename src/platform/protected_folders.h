#pragma once
// The Linux folders no download is saved into: the XDG config and data homes, the session's
// start-up and application-menu folders, and the system folders. Paths are compared in their
// canonical form (absolute, "." and ".." resolved, links followed as far as they exist), so
// neither ".." nor a link can lead a path out of the test. Reads the environment; any thread.

#include <filesystem>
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

}  // namespace velmora
