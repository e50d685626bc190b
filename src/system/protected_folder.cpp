/*
 * Decides whether a folder is off limits by comparing its canonical path in two ways: as
 * lower-cased text against environment values, then name by name against the Linux folders.
 */
#include "system/protected_folder.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/unicode.h"
#include "platform/protected_folders.h"

namespace velmora {

bool starts_with_env_folder(std::string_view lowered_path, std::string_view variable) {
  const char* raw = std::getenv(std::string(variable).c_str());
  // An empty value has to be turned away here: every path starts with the empty string, so each
  // folder would count as protected.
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
