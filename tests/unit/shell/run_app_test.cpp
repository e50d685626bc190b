// The program as a script or a user starts it: what it prints, its exit code and what it leaves
// behind.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
      {{"--bogus"}, "Unknown option --bogus. See velmora.exe --help\n"},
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
