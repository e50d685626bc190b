/*
 * Checks which program locate_app() picks for a host at a given path: the one named by `appPath`
 * in the config file, else `velmora` beside the host, else none. Each case rewrites the config
 * through locate_with() and compares the returned path. The fixture changes the current folder of
 * the whole process, so it has to be put back after each test.
 */
#include "host/app_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The host in host/, a program beside it (velmora) and one elsewhere; the test's current folder
// is work/, where a relative `appPath` would name another file.
class AppDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(temp / "elsewhere" / "app", "#!/bin/sh\n");
    write_file(temp / "work" / "app", "#!/bin/sh\n");
    fs::create_directories(host_folder / "folder");
    fs::create_symlink(temp / "elsewhere" / "app", host_folder / "link");
    old_current = fs::current_path();
    fs::current_path(temp / "work");
  }
  // Runs before `temp` is destroyed, so the process has left the folder by then.
  void TearDown() override { fs::current_path(old_current); }

  // The old config goes first, so std::nullopt really means no config file. The host itself is
  // never created; only its path matters.
  std::optional<fs::path> locate_with(std::optional<std::string_view> config) {
    fs::remove(host_folder / host_config_name);
    if (config) write_file(host_folder / host_config_name, *config);
    return locate_app(host_folder / "velmora_host");
  }

  // Order matters: `host_folder` is built from `temp`, and `beside` from `host_folder`.
  test::TempFolder temp;
  fs::path host_folder = temp / "host";
  fs::path beside = host_folder / "velmora";
  fs::path old_current;
};

TEST_F(AppDiscoveryTest, TheConfiguredProgramWinsWhenItNamesAFile) {
  write_file(beside, "#!/bin/sh\n");
  struct Case {
    const char* config;
    fs::path found;
  };
  // Has to outlive `cases`, which keeps only a pointer to its text.
  const std::string absolute = R"({"appPath": ")" + (temp / "elsewhere" / "app").string() + "\"}";
  const Case cases[] = {
      {absolute.c_str(), temp / "elsewhere" / "app"},
      // Relative to the host's folder, not to the current folder (which holds an `app` too).
      {R"({"appPath": "../elsewhere/app", "other": [1, {"x": null}]})",
       host_folder / "../elsewhere/app"},
      {R"({"appPath": "app"})", beside},  // no such file beside the host: the default
      {R"({"appPath": "link"})", host_folder / "link"},  // links are followed
      {R"({"appPath": "folder"})", beside},
      {R"({"appPath": ""})", beside},
      {R"({"appPath": 7})", beside},
      {R"({"appPath": null})", beside},
      {R"(["../elsewhere/app"])", beside},
      {R"({"path": "../elsewhere/app"})", beside},
      {R"({"appPath": "../elsewhere/app"} {})", beside},
      {"\xEF\xBB\xBF{\"appPath\": \"../elsewhere/app\"}", beside},
      {"{\"appPath\": \"../elsewhere/\xFF\"}", beside},
      {"", beside},
  };
  // Paths are compared as written: "../elsewhere/app" is expected unresolved, and "link" as the
  // link and not its target. A config that isn't one valid JSON object, because of a second value,
  // a byte order mark or a bad UTF-8 byte, counts as none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    EXPECT_EQ(locate_with(c.config), c.found);
  }
  EXPECT_EQ(locate_with(std::nullopt), beside);
}

TEST_F(AppDiscoveryTest, NothingToStartWithoutAProgramBesideTheHost) {
  EXPECT_EQ(locate_with(std::nullopt), std::nullopt);
  EXPECT_EQ(locate_with(R"({"appPath": "missing"})"), std::nullopt);
  fs::create_directories(beside);
  EXPECT_EQ(locate_with(std::nullopt), std::nullopt) << "a folder named velmora is no program";
  // `beside` is still a folder here, so a configured program is found without a usable default.
  EXPECT_EQ(locate_with(R"({"appPath": "../elsewhere/app"})"), host_folder / "../elsewhere/app");
}

}  // namespace
}  // namespace velmora::host
