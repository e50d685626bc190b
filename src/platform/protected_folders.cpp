/*
 * Decides whether a folder lies in a protected place by bringing it to canonical form and testing
 * it twice: as lower-cased text against folders named by environment variables, and name by name,
 * with case kept, against the Linux list. Both sides need the same form, so the list is made
 * canonical too.
 */
#include "platform/protected_folders.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <system_error>

#include "core/unicode.h"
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
    // Added beside the homes above, which may lie elsewhere, so the default places under the
    // profile count as well.
    folders.push_back(*profile / ".config" / "autostart");
    folders.push_back(*profile / ".local" / "share" / "applications");
  }
  for (const char* system :
       {"/usr", "/etc", "/bin", "/sbin", "/lib", "/boot", "/opt", "/var", "/proc", "/sys"}) {
    folders.emplace_back(system);
  }
  // Where /bin is a link to /usr/bin the entry becomes /usr/bin, matching how a tested path is
  // resolved.
  std::ranges::transform(folders, folders.begin(), canonical_form);
  return folders;
}

bool is_within_folder(const fs::path& path, const fs::path& folder) {
  auto inside = path.begin();
  for (auto name = folder.begin(); name != folder.end(); ++name, ++inside) {
    if (name->empty() && std::next(name) == folder.end()) return true;  // trailing separator
    // Testing /etc against /etc/ssh runs out of names first and gives false; /etc/ssh against /etc
    // ends the loop and gives true.
    if (inside == path.end() || *inside != *name) return false;
  }
  return true;
}

bool starts_with_env_folder(std::string_view lowered_path, std::string_view variable) {
  const char* raw = std::getenv(std::string(variable).c_str());
  // An empty value would be a prefix of every path.
  if (raw == nullptr || *raw == '\0' || !unicode::is_valid_utf8(raw)) return false;
  std::filesystem::path value(raw);
  if (value.is_absolute()) value = canonical_form(value);
  return lowered_path.starts_with(unicode::to_lower(value.native()));
}

bool is_protected_folder(const std::filesystem::path& folder) {
  const std::filesystem::path canonical = canonical_form(folder);
  const std::string lowered = unicode::to_lower(canonical.native());
  for (std::string_view variable : protected_folder_variables) {
    if (starts_with_env_folder(lowered, variable)) return true;
  }
  return std::ranges::any_of(linux_protected_folders(), [&](const std::filesystem::path& p) {
    return is_within_folder(canonical, p);
  });
}

}  // namespace velmora
