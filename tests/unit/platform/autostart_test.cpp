/*
 * Pins the desktop entry that starts the program with the session. The tests go from building its
 * text, through replacing and removing the file at a given path, to set_start_with_windows(),
 * which joins these steps for the running binary. Tests that write files do so under a temporary
 * folder.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempFolder;

// A file that can't be opened reads as empty text, so a missing entry shows up as a mismatch.
std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Autostart, ExecLineQuotesAndEscapesTheProgramPath) {
  struct Case {
    const char* program;
    const char* exec;
  };
  // In the second row the path's single backslash becomes two by quoting and four by doubling,
  // while the quote becomes \" and then \\". Non-ASCII UTF-8 bytes pass through unchanged.
  const Case cases[] = {
      {"/opt/Velmora App/velmora", R"(Exec="/opt/Velmora App/velmora" --minimized)"},
      // " ` $ \ take a backslash inside the quotes, every backslash is then doubled, % doubles.
      {R"(/x/a"b`c$d\e%f)", R"(Exec="/x/a\\"b\\`c\\$d\\\\e%%f" --minimized)"},
      {"/home/ann/\xC3\xA9t\xC3\xA9/velmora",
       "Exec=\"/home/ann/\xC3\xA9t\xC3\xA9/velmora\" --minimized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto text = autostart_entry_text(c.program);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              std::string("[Desktop Entry]\nType=Application\nName=Velmora\n") + c.exec + "\n");
  }
}

TEST(Autostart, PathsAnEntryCannotHoldAreRefused) {
  // In order: a newline, another control character, a byte that isn't valid UTF-8, and no path at
  // all.
  for (const char* program : {"/x/new\nline", "/x/tab\there", "/x/\xFF", ""}) {
    SCOPED_TRACE(program);
    EXPECT_FALSE(autostart_entry_text(program).has_value());
  }
}

TEST(Autostart, EntryLivesInTheConfigHome) {
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", "/c");
  EXPECT_EQ(autostart_entry_path(), fs::path("/c/autostart/velmora.desktop"));
}

TEST(Autostart, WriteReplacesAndRemoveDeletes) {
  TempFolder config;
  const fs::path entry = config / "autostart" / "velmora.desktop";
  // The test makes no autostart folder, so the first write has to create it; the second then meets
  // an existing file.
  ASSERT_TRUE(write_autostart_entry(entry, "/opt/one/velmora").has_value());
  ASSERT_TRUE(write_autostart_entry(entry, "/opt/two/velmora").has_value());
  EXPECT_EQ(read_text(entry), *autostart_entry_text("/opt/two/velmora"));
  // The expected mode is 0644: others may read the entry, but only the owner may change it.
  EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()),
            1);  // no temporary file left behind

  EXPECT_FALSE(write_autostart_entry(entry, "/bad\npath").has_value());
  EXPECT_TRUE(fs::exists(entry));  // a refused write leaves the old entry
  remove_autostart_entry(entry);
  EXPECT_FALSE(fs::exists(entry));
  // The second removal finds nothing and must still return normally.
  remove_autostart_entry(entry);
}

TEST(Autostart, RunningProgramIsThisTestBinary) {
  auto program = running_program_path();
  ASSERT_TRUE(program.has_value());
  EXPECT_TRUE(program->is_absolute());
  // This compares the files themselves, not the spelling of their paths.
  EXPECT_TRUE(fs::equivalent(*program, "/proc/self/exe"));
}

TEST(StartWithSession, OnWritesTheEntryForThisProgramAndOffRemovesIt) {
  test::TempFolder config;
  test::ScopedEnv env;
  // Must come before the switch is turned on, because the entry's path is derived from this
  // variable.
  env.set("XDG_CONFIG_HOME", config.path().string());
  const fs::path entry = config / "autostart/velmora.desktop";

  set_start_with_windows(true);
  std::ifstream in(entry);
  std::ostringstream text;
  text << in.rdbuf();
  // The path goes into the expected text unescaped, so the test binary must lie at a path without
  // characters that need escaping.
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
