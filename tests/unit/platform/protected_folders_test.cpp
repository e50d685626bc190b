#include "platform/protected_folders.h"

#include <gtest/gtest.h>

#include <algorithm>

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
  EXPECT_EQ(canonical_form(root / "link" / "new" / ".." / "file"), root / "real" / "file");
  EXPECT_EQ(canonical_form(root / "real" / "." / "missing" / "deeper"),
            root / "real" / "missing" / "deeper");
  fs::create_directory_symlink("/usr/share", root / "sneaky");
  EXPECT_EQ(canonical_form(root / "sneaky" / "x"), fs::canonical("/usr/share") / "x");
}

TEST(ProtectedFolders, ListHoldsSessionAndSystemFolders) {
  TempFolder home;
  ScopedEnv env;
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

}  // namespace
}  // namespace velmora
