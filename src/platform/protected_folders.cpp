#include "platform/protected_folders.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "platform/folders.h"

namespace velmora {

namespace fs = std::filesystem;

fs::path canonical_form(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  fs::path canonical = fs::weakly_canonical(absolute, error);
  if (error) return absolute.lexically_normal();
  return canonical;
}

std::vector<fs::path> linux_protected_folders() {
  std::vector<fs::path> folders;
  if (auto config = config_home()) folders.push_back(*config);
  if (auto data = data_home()) folders.push_back(*data);
  if (auto profile = user_profile_folder()) {
    folders.push_back(*profile / ".config" / "autostart");
    folders.push_back(*profile / ".local" / "share" / "applications");
  }
  for (const char* system :
       {"/usr", "/etc", "/bin", "/sbin", "/lib", "/boot", "/opt", "/var", "/proc", "/sys"}) {
    folders.emplace_back(system);
  }
  std::ranges::transform(folders, folders.begin(), canonical_form);
  return folders;
}

bool is_within_folder(const fs::path& path, const fs::path& folder) {
  auto inside = path.begin();
  for (auto name = folder.begin(); name != folder.end(); ++name, ++inside) {
    if (name->empty() && std::next(name) == folder.end()) return true;  // trailing separator
    if (inside == path.end() || *inside != *name) return false;
  }
  return true;
}

}  // namespace velmora
