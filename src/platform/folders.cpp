/*
 * Works out folders from environment variables with fallbacks, and creates folders that only the
 * user can enter. The XDG lookups fall back to user_profile_folder, and the lookups built on them
 * pass a missing result on as none. downloads_folder also reads the user-dirs file and accepts
 * only a folder that exists, until its last resort. The two functions that write report errors as
 * sentences.
 */
#include "platform/folders.h"

#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/system_message.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, so the next fallback gets its turn.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> xdg_home(const char* variable, const char* below_profile) {
  // With XDG_CONFIG_HOME=conf and a profile of /home/u, the relative value is passed over and the
  // result is /home/u/.config.
  if (auto value = env_text(variable); value && fs::path(*value).is_absolute()) return *value;
  auto profile = user_profile_folder();
  if (!profile) return std::nullopt;
  return *profile / below_profile;
}

std::optional<fs::path> password_database_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size. The entry's strings lie in this buffer, so the
  // path is copied out before it goes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  return text;
}

// The value of one `XDG_DOWNLOAD_DIR="..."` line; none when the line is another or malformed.
std::optional<fs::path> download_dir_of_line(std::string_view line, const fs::path& home) {
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
  line = skip_blanks(line);
  if (!line.starts_with(key)) return std::nullopt;
  line = skip_blanks(line.substr(key.size()));
  // Also turns away longer names that merely begin with the key, such as XDG_DOWNLOAD_DIRS.
  if (!line.starts_with('=')) return std::nullopt;
  line = skip_blanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);

  std::string value;
  if (line.starts_with("$HOME/")) {
    value = home.string() + "/";
    // Drops the six characters of $HOME/, whose slash is already in `value`: "$HOME/Files" with
    // home /home/u gives /home/u/Files.
    line.remove_prefix(6);
  } else if (line.starts_with("$HOME\"")) {
    // The value is $HOME alone; something like $HOMEX/a fits no branch and is refused below.
    return home;
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Whatever follows the closing quote on the line is ignored.
    if (line[i] == '"') return fs::path(value);
    // Steps onto the escaped character so that it is taken literally: \" adds a quote to the value
    // and doesn't end it.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    // The system would read the path only up to a NUL: another folder than the one checked.
    if (line[i] == '\0') return std::nullopt;
    value.push_back(line[i]);
  }
  return std::nullopt;  // no closing quote
}

bool is_existing_folder(const fs::path& path) {
  // The error_code form makes a path that can't be looked at count as no folder instead of
  // throwing.
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

std::optional<fs::path> user_profile_folder() {
  if (auto profile = env_text("USERPROFILE")) return fs::path(*profile);
  if (auto home = env_text("HOME")) return fs::path(*home);
  return password_database_home();
}

std::optional<fs::path> config_home() {
  return xdg_home("XDG_CONFIG_HOME", ".config");
}
std::optional<fs::path> data_home() {
  return xdg_home("XDG_DATA_HOME", ".local/share");
}
std::optional<fs::path> cache_home() {
  return xdg_home("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> data_folder() {
  auto home = data_home();
  if (!home) return std::nullopt;
  return *home / app_folder_name;
}

std::optional<fs::path> cache_folder() {
  auto home = cache_home();
  if (!home) return std::nullopt;
  return *home / app_folder_name;
}

std::optional<fs::path> parse_user_dirs_download(std::string_view text, const fs::path& home) {
  std::optional<fs::path> found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    // A malformed later line gives none and so leaves an earlier result standing.
    if (auto dir = download_dir_of_line(line, home)) found = std::move(dir);
  }
  return found;
}

std::optional<fs::path> downloads_folder() {
  auto profile = user_profile_folder();
  if (!profile) return std::nullopt;
  if (auto config = config_home()) {
    std::ifstream in(*config / "user-dirs.dirs");
    if (in) {
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto dir = parse_user_dirs_download(text, *profile); dir && is_existing_folder(*dir))
        return dir;
    }
  }
  // Reached when the config home, the file or a usable line is missing, and also when the
  // configured folder doesn't exist.
  if (fs::path downloads = *profile / "Downloads"; is_existing_folder(downloads)) return downloads;
  return profile;
}

std::expected<void, std::string> create_private_folder(const fs::path& folder) {
  std::vector<fs::path> missing;
  // Collects missing folders from the innermost outwards: for /a/b/c with only /a present, the
  // list is /a/b/c, /a/b.
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    struct stat info {};
    if (::stat(p.c_str(), &info) == 0) break;
    missing.push_back(p);
    // The root is its own parent, so without this a failing stat there would loop for ever.
    if (p == p.parent_path()) break;
  }
  // Backwards, because a parent must exist before its child can be made.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is let through because someone else may have made the folder since the stat above.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(fmt::format("Couldn't create the folder {}: {}.", folder.string(),
                                         system_message(errno)));
    }
  }
  struct stat info {};
  // A plain file at this path gets past both loops, the first by its successful stat and the
  // second by EEXIST, so the type is checked at the end.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::unexpected(
        fmt::format("Couldn't create the folder {}: it is not a folder.", folder.string()));
  }
  return {};
}

std::expected<void, std::string> prepare_data_folder_modes(const fs::path& folder) {
  if (auto made = create_private_folder(folder); !made) return made;
  struct stat info {};
  // A folder of another user is left alone and still counts as success.
  if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return {};
  // The mask takes in the set-id and sticky bits, and the test is for equality: 0755, 02700 and
  // 0500 are all set to 0700.
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(fmt::format("Couldn't make the folder {} private: {}.", folder.string(),
                                       system_message(errno)));
  }
  return {};
}

}  // namespace velmora
