#pragma once
// Questions about paths that several layers ask the same way. No state; any thread.

#include <filesystem>
#include <system_error>

namespace velmora {

// Whether `path`, links followed, names something that exists and is not a folder (a program,
// a manifest); a path that cannot be looked at does not.
inline bool names_a_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace velmora
