/*
 * Switches starting with the session on and off, and checks the desktop entry that appears and
 * disappears in a temporary config folder.
 */
#include "system/start_with_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/autostart.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(StartWithSession, OnWritesTheEntryForThisProgramAndOffRemovesIt) {
  test::TempFolder config;
  test::ScopedEnv env;
  // Must come before the first call, or the entry would land in the user's real autostart folder.
  env.set("XDG_CONFIG_HOME", config.path().string());
  const fs::path entry = config / "autostart/velmora.desktop";

  set_start_with_windows(true);
  std::ifstream in(entry);
  std::ostringstream text;
  text << in.rdbuf();
  // Resolves to the running test binary, the program that the entry has to start.
  const fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(text.str(), "[Desktop Entry]\nType=Application\nName=Velmora\nExec=\"" +
                            program.string() + "\" --minimized\n");

  set_start_with_windows(false);
  EXPECT_FALSE(fs::exists(entry));
  set_start_with_windows(false);  // nothing to remove: harmless
  EXPECT_FALSE(fs::exists(entry));
}

}  // namespace
}  // namespace velmora
