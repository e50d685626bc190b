#pragma once
// Where the program keeps its files and where the user's own folders are, after the XDG base
// directory and user-dirs conventions: the data folder (database, log, crash record) and the
// cache folder under the XDG data and cache homes, the user's profile folder and Downloads.
// Every lookup reads the environment afresh and touches nothing; only create_private_folder()
// writes. All functions may be called from any thread (the environment must not be changed
// meanwhile, as for every reader of it).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The name of the program's own folder inside the XDG data and cache homes.
inline constexpr std::string_view app_folder_name = "com.orbelin.velmora";

// USERPROFILE when set and not empty (tests set it), else HOME, else the home folder of the
// password database; none when none of them names a folder.
std::optional<std::filesystem::path> user_profile_folder();

// $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME when they hold an absolute path, else
// .config, .local/share and .cache in the profile folder.
std::optional<std::filesystem::path> config_home();
std::optional<std::filesystem::path> data_home();
std::optional<std::filesystem::path> cache_home();

// The program's folders in the data and cache homes.
std::optional<std::filesystem::path> data_folder();
std::optional<std::filesystem::path> cache_folder();

// The folder downloads go to by default: XDG_DOWNLOAD_DIR of user-dirs.dirs in the config home
// when it names an existing folder, else Downloads in the profile folder when it exists, else
// the profile folder itself (which is not looked at: the add names it when it is missing).
std::optional<std::filesystem::path> downloads_folder();

// XDG_DOWNLOAD_DIR of the text of a user-dirs.dirs file, read as the xdg-user-dirs tools read
// it: a double-quoted value that starts with "$HOME" or "/", backslash escaping the next
// character; the last valid line wins.
std::optional<std::filesystem::path> parse_user_dirs_download(std::string_view text,
                                                              const std::filesystem::path& home);

// Creates `folder` and every missing parent with mode 0700; a folder that exists is left as
// it is. The error is one sentence naming the folder.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

// The program's data folder (database, log, crash record): made as create_private_folder does,
// and, when it exists already with wider modes (another program or an older run made it
// 0755), narrowed to 0700. Only a folder of the user's own is changed; never a parent.
std::expected<void, std::string> prepare_data_folder_modes(const std::filesystem::path& folder);

}  // namespace velmora
