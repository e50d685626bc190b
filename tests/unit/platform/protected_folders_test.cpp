/*
 * Pins which folders count as protected. The helpers come first: containment, the canonical form
 * and the list of Linux folders; then is_protected_folder() is checked as a whole. It uses two
 * kinds of comparison: folders named by Windows variables are case-blind text prefixes, while
 * Linux folders are compared name by name. The answers depend on the environment, so the fixture
 * sets it up before each test.
 */
#include "platform/protected_folders.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/unicode.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempFolder;

TEST(ProtectedFolders, WithinComparesWholeNames) {
  struct Case {
    const char* path;
    const char* folder;
    bool within;
  };
  // "/optical" begins with the text "/opt" but is another name, so it is outside. A trailing slash
  // on either side changes nothing, and "/" contains "/usr" but not the reverse.
  const Case cases[] = {
      {"/opt", "/opt", true},        {"/opt/app/bin", "/opt", true},
      {"/optical/x", "/opt", false}, {"/op", "/opt", false},
      {"/usr/", "/usr", true},       {"/home/ann", "/home/ann/", true},
      {"/", "/usr", false},          {"/usr", "/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(is_within_folder(c.path, c.folder), c.within);
  }
}

TEST(ProtectedFolders, CanonicalFormResolvesDotsAndLinks) {
  TempFolder root;
  fs::create_directory(root / "real");
  fs::create_directory_symlink(root / "real", root / "link");
  // The link is resolved to real, and "new/.." then cancels out although new doesn't exist.
  EXPECT_EQ(canonical_form(root / "link" / "new" / ".." / "file"), root / "real" / "file");
  EXPECT_EQ(canonical_form(root / "real" / "." / "missing" / "deeper"),
            root / "real" / "missing" / "deeper");
  // The expected side is made canonical too, in case /usr/share is itself reached through a link.
  fs::create_directory_symlink("/usr/share", root / "sneaky");
  EXPECT_EQ(canonical_form(root / "sneaky" / "x"), fs::canonical("/usr/share") / "x");
}

TEST(ProtectedFolders, ListHoldsSessionAndSystemFolders) {
  TempFolder home;
  ScopedEnv env;
  // With XDG_CONFIG_HOME unset the list must use .config below the home. The applications folder
  // is expected below the home as well, even though XDG_DATA_HOME points elsewhere.
  env.set("USERPROFILE", home.path().string())
      .set("XDG_CONFIG_HOME", std::nullopt)
      .set("XDG_DATA_HOME", (home / "data").string());
  auto folders = linux_protected_folders();
  for (const fs::path& expected : {home / ".config", home / "data", home / ".config/autostart",
                                   home / ".local/share/applications", fs::canonical("/usr"),
                                   fs::canonical("/etc"), fs::canonical("/proc")}) {
    EXPECT_NE(std::ranges::find(folders, expected), folders.end()) << expected;
  }
}

struct Case {
  fs::path path;
  bool protected_;
};

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_protected_folder(c.path), c.protected_);
  }
}

class ProtectedFolderTest : public ::testing::Test {
 protected:
  // Clearing the variables keeps folders of the machine running the tests from counting as
  // protected; a test then sets just the ones it needs.
  void SetUp() override {
    for (std::string_view variable : protected_folder_variables) {
      env_.set(std::string(variable), std::nullopt);
    }
    env_.set("USERPROFILE", (root_ / "home").string())
        .set("XDG_CONFIG_HOME", std::nullopt)
        .set("XDG_DATA_HOME", (root_ / "data").string());
    fs::create_directories(root_ / "Program Files");
    fs::create_directories(root_ / "Shared");
  }

  // Members are destroyed in reverse order, so env_ goes before the folder its variables point
  // into.
  TempFolder root_;
  ScopedEnv env_;
};

TEST_F(ProtectedFolderTest, WindowsFoldersArePlainCaseBlindPrefixesOfTheCanonicalPath) {
  env_.set("ProgramFiles", (root_ / "Program Files").string())
      .set("APPDATA", (root_ / "home/AppData/Roaming").string());
  fs::create_directory_symlink(root_ / "Program Files", root_ / "shortcut");
  // "Program Files (x86)" is protected because the comparison is by text, not by whole names.
  // Links and ".." are resolved first, so shortcut/sub and Shared/../Program Files/x both land
  // inside. AppData/Local stays free, as APPDATA names only Roaming.
  expect_cases({
      {root_ / "program files/app", true},
      {root_ / "Program Files (x86)/App", true},
      {root_ / "PROGRAM FILES", true},
      {root_ / "Shared", false},
      {root_ / "Shared/../Program Files/x", true},
      {root_ / "shortcut/sub", true},
      {root_ / "home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs", true},
      {root_ / "home/AppData/Local", false},
  });
}

TEST_F(ProtectedFolderTest, LinuxSystemAndSessionFoldersCompareNameByName) {
  fs::create_directory_symlink("/etc", root_ / "etc-link");
  // ".configuration" shares its first letters with ".config" but is another name, so it is free.
  // The root is free too: containing protected folders doesn't make a folder protected.
  expect_cases({
      {"/usr/local/share", true},
      {"/etc", true},
      {"/tmp/../usr/lib", true},
      {"/optical-disc", false},
      {root_ / "etc-link/x", true},
      {root_ / "data/com.orbelin.velmora", true},
      {root_ / "home/.config/autostart", true},
      {root_ / "home/.local/share/applications/x", true},
      {root_ / "home/.configuration", false},
      {root_ / "home/Downloads", false},
      {root_.path(), false},
  });
}

TEST_F(ProtectedFolderTest, UnusableVariablesAreSkipped) {
  // The path is passed in already lowered; the variable keeps its capitals and still matches in
  // the last check.
  const std::string lowered = unicode::to_lower((root_ / "program files/x").string());
  EXPECT_FALSE(starts_with_env_folder(lowered, "ProgramFiles"));  // unset
  // As a text prefix, an empty value would match every path, so it has to be skipped.
  env_.set("ProgramFiles", "");
  EXPECT_FALSE(starts_with_env_folder(lowered, "ProgramFiles"));
  env_.set("ProgramFiles", (root_ / "Program Files\xFF").string());
  EXPECT_FALSE(starts_with_env_folder(lowered, "ProgramFiles"));
  // The same path now matches, so the refusals above came from the variable's value and not from
  // the path.
  env_.set("ProgramFiles", (root_ / "Program Files").string());
  EXPECT_TRUE(starts_with_env_folder(lowered, "ProgramFiles"));
}

}  // namespace
}  // namespace velmora
