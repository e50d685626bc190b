// The program as a script or a user starts it: what it prints, its exit code and what it leaves
// behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "shell/command_line.h"
#include "support/private_desktop.h"
#include "unit/shell/program_process.h"

namespace velmora {
namespace {

using test::ProgramHome;

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RunAppTest, HelpGoesToStandardOutput) {
  ProgramHome home;
  for (std::string_view flag : {"--help", "-h", "/?"}) {
    auto result = home.run({std::string(flag), "--add", "ftp://not-checked"});
    EXPECT_EQ(result.status.code, 0);
    EXPECT_EQ(result.out, std::string(usage_text) + "\n");
    EXPECT_TRUE(result.out.starts_with("Velmora command line\n\n  velmora --add <url> "))
        << result.out;
    EXPECT_EQ(result.out.find(".exe"), std::string::npos) << "the program file has no .exe";
    EXPECT_EQ(result.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home.data_folder())) << "help starts nothing";
}

TEST(RunAppTest, WrongArgumentsEndWithTwoAndOneLineOnStandardError) {
  ProgramHome home;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--add"}, "--add needs a link\n"},
      {{"--bogus"}, "Unknown option --bogus. See velmora --help\n"},
      {{"-s"}, "--folder and --start need --add <url>\n"},
      {{"-a", "file:///etc/passwd"}, "Only http:// and https:// links can be added.\n"},
  };
  for (const Case& c : cases) {
    auto result = home.run(c.args);
    EXPECT_EQ(result.status.code, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home.data_folder())) << "nothing was started";
}

// The lines of standard error that say why the start failed.
std::vector<std::string> start_failures(const std::string& err) {
  std::vector<std::string> found;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Velmora couldn't start: ")) found.push_back(line);
  }
  return found;
}

TEST(RunAppTest, AFailedStartSaysWhyOnStandardErrorAndRecordsItWhereItCan) {
  if (::geteuid() != 0) GTEST_FAIL() << "the data folder of another owner needs root to set up";
  test::PrivateDesktop desktop;
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const ProgramHome&)> prepare;
    std::vector<EnvChange> env;
    bool as_other_user;
    std::string reason_part;  // in the line on standard error
    bool recorded;            // a crash record for the next start
  };
  const Case cases[] = {
      {"no display",
       [](const ProgramHome&) {},
       {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
       false,
       "the display can't be opened",
       false},
      {"the database file is a folder",
       [](const ProgramHome& home) { fs::create_directories(home.data_folder() / "velmora.db"); },
       {},
       false,
       "velmora.db",
       true},
      {"the store is not a database",
       [](const ProgramHome& home) {
         fs::create_directories(home.data_folder());
         std::ofstream(home.data_folder() / "velmora.db") << std::string(4096, 'x');
       },
       {},
       false,
       "velmora.db",
       true},
      {"the data folder belongs to another user",
       [](const ProgramHome& home) {
         fs::create_directories(home.data_folder());
         fs::permissions(home.data_folder(), fs::perms::owner_all);
         for (fs::path open = home.data_folder().parent_path(); open != home.path().parent_path();
              open = open.parent_path()) {
           fs::permissions(open, fs::perms::others_read | fs::perms::others_exec,
                           fs::perm_options::add);
         }
       },
       {},
       true,
       "com.orbelin.velmora",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHome home;
    c.prepare(home);
    auto result = home.run({}, c.env, c.as_other_user);
    EXPECT_EQ(result.status.code, 101) << result.err;
    const auto failures = start_failures(result.err);
    ASSERT_EQ(failures.size(), 1u) << result.err;
    EXPECT_NE(failures[0].find(c.reason_part), std::string::npos) << failures[0];
    EXPECT_EQ(fs::exists(home.data_folder() / "crash.json"), c.recorded);
  }
}

TEST(RunAppTest, ASetUpThatFailsIsRecordedForTheNextStart) {
  test::PrivateDesktop desktop;
  ProgramHome home;
  // The database file is a folder: the store can't open, so set-up stops at its fourth step.
  std::filesystem::create_directories(home.data_folder() / "velmora.db");
  auto result = home.run({});
  EXPECT_EQ(result.status.code, 101) << result.err;
  std::string log = read_file(home.data_folder() / "velmora.log");
  EXPECT_NE(log.find("[info] Velmora 1.1.1 started on "), std::string::npos) << log;
  EXPECT_NE(log.find("[crash] panic in thread 'main' at "), std::string::npos) << log;
  std::string crash = read_file(home.data_folder() / "crash.json");
  EXPECT_NE(crash.find("Failed to setup app: "), std::string::npos) << crash;
  EXPECT_NE(crash.find("\"version\":\"1.1.1\""), std::string::npos) << crash;
}

}  // namespace
}  // namespace velmora
