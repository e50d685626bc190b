/*
 * Checks how the per-user folders follow from the environment, the user-dirs file and what exists
 * on disk, and which modes private folders get. The look-ups read the environment when called, so
 * each case sets its variables first. The download folder is covered in two steps: parsing the
 * file's text alone, then the whole choice against real folders. The last two tests read modes
 * back with stat() after the call.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempFolder;

using Env = std::optional<std::string>;

// The Env fields are the input, where no value leaves the variable unset; the last four are the
// expected folders, with data and cache given without the application's own subfolder.
struct HomeCase {
  const char* name;
  Env user_profile, home, xdg_config, xdg_data, xdg_cache;
  const char* profile;
  const char* config;
  const char* data;
  const char* cache;
};

TEST(Folders, ProfileAndXdgHomesFollowTheEnvironment) {
  // USERPROFILE beats HOME, but an empty one counts as unset. An XDG variable is used only when it
  // holds an absolute path, so "c", "" and "k" all fall back to the defaults below the profile.
  const HomeCase cases[] = {
      {"home only", {}, "/h", {}, {}, {}, "/h", "/h/.config", "/h/.local/share", "/h/.cache"},
      {"profile wins", "/p", "/h", {}, {}, {}, "/p", "/p/.config", "/p/.local/share", "/p/.cache"},
      {"empty profile", "", "/h", {}, {}, {}, "/h", "/h/.config", "/h/.local/share", "/h/.cache"},
      {"xdg homes", {}, "/h", "/c", "/d", "/k", "/h", "/c", "/d", "/k"},
      {"relative xdg ignored",
       {},
       "/h",
       "c",
       "",
       "k",
       "/h",
       "/h/.config",
       "/h/.local/share",
       "/h/.cache"},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env;
    env.set("USERPROFILE", c.user_profile)
        .set("HOME", c.home)
        .set("XDG_CONFIG_HOME", c.xdg_config)
        .set("XDG_DATA_HOME", c.xdg_data)
        .set("XDG_CACHE_HOME", c.xdg_cache);
    EXPECT_EQ(user_profile_folder(), fs::path(c.profile));
    EXPECT_EQ(config_home(), fs::path(c.config));
    // Data and cache get a subfolder of the application's own, while config_home() returns the
    // shared folder as it is.
    EXPECT_EQ(data_folder(), fs::path(c.data) / "com.orbelin.velmora");
    EXPECT_EQ(cache_folder(), fs::path(c.cache) / "com.orbelin.velmora");
  }
}

TEST(Folders, UserDirsDownloadEntry) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<fs::path> expected;
  };
  // A value counts only when it is quoted, closed and absolute once $HOME is replaced by the given
  // "/h". Backslash escapes are undone, so \"Files\" yields plain quotes in the name. The key must
  // match as a whole, which rules out XDG_DOWNLOAD_DIRS.
  const Case cases[] = {
      {"home relative", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/h/Downloads"},
      {"blanks and unicode",
       "  XDG_DOWNLOAD_DIR = \"$HOME/T\xC3\xA9l\xC3\xA9"
       "chargements\"",
       "/h/T\xC3\xA9l\xC3\xA9"
       "chargements"},
      {"absolute", "XDG_DOWNLOAD_DIR=\"/mnt/data/dl\"", "/mnt/data/dl"},
      {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME\"", "/h"},
      {"escaped quote", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"", "/h/My \"Files\""},
      {"last line wins", "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b"},
      {"relative refused", "XDG_DOWNLOAD_DIR=\"dl\"", std::nullopt},
      {"unquoted refused", "XDG_DOWNLOAD_DIR=/dl", std::nullopt},
      {"no closing quote", "XDG_DOWNLOAD_DIR=\"/dl", std::nullopt},
      {"comment", "# XDG_DOWNLOAD_DIR=\"/dl\"", std::nullopt},
      {"longer key", "XDG_DOWNLOAD_DIRS=\"/dl\"", std::nullopt},
      {"other key", "XDG_MUSIC_DIR=\"$HOME/Music\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_user_dirs_download(c.text, "/h"), c.expected);
  }
  // A NUL, plain or escaped, would cut the path short where the system reads it.
  for (std::string_view nul : {std::string_view("\0", 1), std::string_view("\\\0", 2)}) {
    // The string_view lengths above are explicit because a plain C string would end at the NUL.
    // The bad line comes last yet doesn't win: it is skipped, and "/a" from the line before
    // stands.
    const std::string text =
        "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/dl" + std::string(nul) + "/x\"\n";
    EXPECT_EQ(parse_user_dirs_download(text, "/h"), fs::path("/a"));
  }
}

TEST(Folders, DownloadsIsTheFirstExistingOfUserDirsDownloadsAndTheProfile) {
  // Paths are inside a fresh temporary folder; "home" is the profile folder.
  struct Case {
    const char* name;
    std::optional<std::string> user_dirs_entry;  // XDG_DOWNLOAD_DIR's value
    std::vector<const char*> folders;            // made before the look-up
    std::optional<const char*> home;             // HOME; none: unset, as is USERPROFILE
    const char* expected;
  };
  // Each row removes one more candidate: with Incoming missing the answer is home/Downloads, with
  // that missing too it is home. The profile folder is the end of the chain and is returned
  // without having to exist, as "gone" shows.
  const Case cases[] = {
      {"user-dirs names an existing folder",
       "$HOME/Incoming",
       {"home/Incoming", "home/Downloads"},
       "home",
       "home/Incoming"},
      {"user-dirs names a missing folder",
       "$HOME/Incoming",
       {"home/Downloads"},
       "home",
       "home/Downloads"},
      {"no user-dirs", std::nullopt, {"home/Downloads"}, "home", "home/Downloads"},
      {"no Downloads", "$HOME/Incoming", {"home"}, "home", "home"},
      {"a home that is missing is still the answer", std::nullopt, {}, "gone", "gone"},
      {"no HOME: the password database's home still reads user-dirs",
       "{root}/elsewhere",
       {"elsewhere"},
       std::nullopt,
       "elsewhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    for (const char* folder : c.folders)
      fs::create_directories(root / folder);
    // The stream below doesn't create folders, so the config folder has to exist first.
    fs::create_directories(root / "config");
    if (c.user_dirs_entry) {
      // The temporary path is known only at run time, so the table writes {root} for it; 6 is the
      // length of that marker.
      std::string value = *c.user_dirs_entry;
      if (auto at = value.find("{root}"); at != std::string::npos)
        value.replace(at, 6, root.path().string());
      // The stream is a temporary, closed at the end of the statement, so the text is on disk
      // before the look-up reads it. The desktop line comes first to show that other keys are
      // passed over.
      std::ofstream(root / "config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                    << "XDG_DOWNLOAD_DIR=\"" << value << "\"\n";
    }
    ScopedEnv env;
    // USERPROFILE would win over HOME, so it has to be unset. Without HOME the profile lies
    // outside the test's control, which is why that row names an absolute folder.
    env.set("USERPROFILE", std::nullopt)
        .set("HOME", c.home ? std::optional((root / *c.home).string()) : std::nullopt)
        .set("XDG_CONFIG_HOME", (root / "config").string());
    EXPECT_EQ(downloads_folder(), root / c.expected);
  }
}

TEST(Folders, PrivateFolderIsCreatedOwnerOnlyAndExistingOnesAreLeftAlone) {
  TempFolder root;
  const fs::path existing = root / "existing";
  fs::create_directory(existing);
  // Mode 0744 is wider than owner-only, so tightening the existing folder by mistake would show
  // below.
  fs::permissions(existing, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

  const fs::path leaf = existing / "a" / "b";
  ASSERT_TRUE(create_private_folder(leaf).has_value());
  // Both new levels must be private, not just the last one.
  for (const fs::path& created : {existing / "a", leaf}) {
    struct stat info {};
    ASSERT_EQ(::stat(created.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
  }
  EXPECT_EQ(fs::status(existing).permissions() & fs::perms::others_read, fs::perms::others_read);
  EXPECT_TRUE(create_private_folder(leaf).has_value());  // exists already

  // A regular file in the place of a parent folder makes creation fail even for root, and the
  // error must name the folder that was asked for.
  std::ofstream(root / "file") << "x";
  auto blocked = create_private_folder(root / "file" / "sub");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_NE(blocked.error().find((root / "file" / "sub").string()), std::string::npos);
}

TEST(Folders, AnExistingDataFolderWithWiderModesIsMadePrivateButNotItsParent) {
  TempFolder root;
  const fs::path data = root / "data";
  fs::create_directory(data);
  // chmod() sets the exact mode, whereas the mode from create_directory() depends on the umask.
  // 0700 checks that a folder already private stays so.
  for (const auto mode : {0755, 0777, 0700}) {
    ASSERT_EQ(::chmod(data.c_str(), static_cast<mode_t>(mode)), 0);
    ASSERT_TRUE(prepare_data_folder_modes(data).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits too, so none of those may remain.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << std::oct << mode;
  }
  struct stat parent {};
  // The parent's mode is taken before the call that works below it, so the comparison shows any
  // change made on the way.
  ASSERT_EQ(::stat(root.path().c_str(), &parent), 0);
  const fs::path made = root / "new" / "data";
  ASSERT_TRUE(prepare_data_folder_modes(made).has_value());
  struct stat after {};
  ASSERT_EQ(::stat(root.path().c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, parent.st_mode);
}

}  // namespace
}  // namespace velmora
