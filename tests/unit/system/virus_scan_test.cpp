#include "system/virus_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The fake scanner records its arguments in `log_` and exits with VELMORA_FAKE_TOOL_EXIT.
class VirusScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "bin");
    fs::create_directories(file_.parent_path());
    env_.set("ProgramFiles", std::nullopt)
        .set("PATH", (root_ / "bin").string())
        .set("VELMORA_FAKE_TOOL_LOG", log_.string())
        .set("VELMORA_FAKE_TOOL_EXIT", "0");
    std::ofstream(file_) << "payload";
  }

  void install_defender() {
    fs::create_directories(root_ / "Program Files/Windows Defender");
    fs::create_symlink(VELMORA_FAKE_TOOL, root_ / "Program Files/Windows Defender/MpCmdRun.exe");
    env_.set("ProgramFiles", (root_ / "Program Files").string());
  }
  void install_clamscan() { fs::create_symlink(VELMORA_FAKE_TOOL, root_ / "bin/clamscan"); }

  ScanOutcome scan_with_exit(int code) {
    env_.set("VELMORA_FAKE_TOOL_EXIT", std::to_string(code));
    fs::remove(log_);
    return scan_file(file_);
  }

  std::vector<std::string> recorded_args() const {
    std::ifstream in(log_);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
      args.push_back(line);
    return args;
  }

  test::TempFolder root_;
  test::ScopedEnv env_;
  const fs::path log_ = root_ / "args.log";
  const fs::path file_ = root_ / "My Downloads/setup file.exe";
};

struct ExitCase {
  int code;
  ScanOutcome outcome;
};

TEST_F(VirusScanTest, DefenderGetsTheFileAsOneArgumentAndItsExitCodesMap) {
  install_defender();
  install_clamscan();  // Defender comes first when both are there
  for (ExitCase c : {ExitCase{0, ScanOutcome::clean}, ExitCase{2, ScanOutcome::threat},
                     ExitCase{1, ScanOutcome::failed}, ExitCase{3, ScanOutcome::failed}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(scan_with_exit(c.code), c.outcome);
    EXPECT_THAT(recorded_args(), ElementsAre("-Scan", "-ScanType", "3", "-File", file_.string()));
  }
}

TEST_F(VirusScanTest, ClamscanStandsInWhenDefenderIsMissing) {
  install_clamscan();
  env_.set("ProgramFiles", (root_ / "Program Files").string());  // set, but no scanner inside
  for (ExitCase c : {ExitCase{0, ScanOutcome::clean}, ExitCase{1, ScanOutcome::threat},
                     ExitCase{2, ScanOutcome::failed}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(scan_with_exit(c.code), c.outcome);
    EXPECT_THAT(recorded_args(), ElementsAre("--no-summary", file_.string()));
  }
}

TEST_F(VirusScanTest, NoScannerMeansTheScanCouldNotRun) {
  EXPECT_FALSE(find_virus_scanner().has_value());
  EXPECT_EQ(scan_file(file_), ScanOutcome::failed);
  EXPECT_EQ(scan_log_line(ScanOutcome::failed), "Microsoft Defender scan couldn't run");
}

TEST_F(VirusScanTest, RelativePathsAreMadeAbsoluteAndSignalsAreFailures) {
  Command command = scan_command({ScannerKind::clamscan, "/usr/bin/clamscan"}, "-rf name");
  EXPECT_THAT(command.args,
              ElementsAre("--no-summary", (fs::current_path() / "-rf name").string()));
  EXPECT_EQ(scan_outcome(ScannerKind::defender, {std::nullopt, 9}), ScanOutcome::failed);
}

TEST_F(VirusScanTest, AScanIsGivenUpWhenTheProgramCloses) {
  const fs::path scanner = root_ / "bin/clamscan";
  std::ofstream(scanner) << "#!/bin/sh\nexec /bin/sleep 300\n";
  fs::permissions(scanner, fs::perms::owner_all);
  const auto started = std::chrono::steady_clock::now();
  int asked = 0;
  EXPECT_EQ(scan_file(file_, [&] { return ++asked >= 2; }), ScanOutcome::failed);
  EXPECT_EQ(asked, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace velmora
