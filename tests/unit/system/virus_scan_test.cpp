/*
 * Checks how a scanner is found and run on a file, and how its exit code and output become an
 * outcome and a text. A fake tool is linked in under the scanners' names; environment variables
 * tell it what to print and return, and it logs its arguments for the tests to read back. SetUp
 * starts with no scanner, so each test installs those it needs before it scans.
 */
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

// The fake scanner records its arguments in `log_`, prints VELMORA_FAKE_TOOL_OUT and exits with
// VELMORA_FAKE_TOOL_EXIT.
class VirusScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "bin");
    fs::create_directories(file_.parent_path());
    // With ProgramFiles cleared and PATH reduced to one empty folder, a scanner installed on the
    // machine can't be picked up.
    env_.set("ProgramFiles", std::nullopt)
        .set("PATH", (root_ / "bin").string())
        .set("VELMORA_FAKE_TOOL_LOG", log_.string())
        .set("VELMORA_FAKE_TOOL_OUT", std::nullopt)
        .set("VELMORA_FAKE_TOOL_EXIT", "0");
    std::ofstream(file_) << "payload";
  }

  void install_defender() {
    fs::create_directories(root_ / "Program Files/Windows Defender");
    fs::create_symlink(VELMORA_FAKE_TOOL, root_ / "Program Files/Windows Defender/MpCmdRun.exe");
    env_.set("ProgramFiles", (root_ / "Program Files").string());
  }
  void install_clamscan() { fs::create_symlink(VELMORA_FAKE_TOOL, root_ / "bin/clamscan"); }

  ScanReport scan_with_exit(int code, const std::string& out = "") {
    env_.set("VELMORA_FAKE_TOOL_EXIT", std::to_string(code));
    env_.set("VELMORA_FAKE_TOOL_OUT", out);
    // Removing the old log means recorded_args() shows this run alone, and an empty result means
    // that the tool was never started.
    fs::remove(log_);
    return scan_file(file_);
  }

  // The log has one argument per line, so a path with blanks comes back as a single element. A
  // missing log gives an empty list.
  std::vector<std::string> recorded_args() const {
    std::ifstream in(log_);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
      args.push_back(line);
    return args;
  }

  // root_ has to be declared before log_ and file_, whose initializers use it.
  test::TempFolder root_;
  test::ScopedEnv env_;
  const fs::path log_ = root_ / "args.log";
  // Blanks in both the folder and the file name would show up a command that splits its arguments.
  const fs::path file_ = root_ / "My Downloads/setup file.exe";
};

struct ExitCase {
  int code;
  ScanOutcome outcome;
};

TEST_F(VirusScanTest, DefenderGetsTheFileAsOneArgumentAndItsExitCodesMap) {
  install_defender();
  install_clamscan();  // Defender comes first when both are there
  // Only 0 means clean and only 2 a threat; the other codes tried here count as a scan that
  // failed.
  for (ExitCase c : {ExitCase{0, ScanOutcome::clean}, ExitCase{2, ScanOutcome::threat},
                     ExitCase{1, ScanOutcome::failed}, ExitCase{3, ScanOutcome::failed}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(scan_with_exit(c.code), (ScanReport{ScannerKind::defender, c.outcome}));
    EXPECT_THAT(recorded_args(), ElementsAre("-Scan", "-ScanType", "3", "-File", file_.string()));
  }
}

TEST_F(VirusScanTest, ClamscanStandsInWhenDefenderIsMissingAndMustReadTheWholeFile) {
  install_clamscan();
  env_.set("ProgramFiles", (root_ / "Program Files").string());  // set, but no scanner inside
  const std::string path = file_.string();
  struct Case {
    int code;
    std::string out;
    ScanOutcome outcome;
  };
  // Exit code 1 alone doesn't settle the outcome. A Heuristics.Limits.Exceeded verdict on the file
  // turns it into a failure, but the EICAR verdict, or no output at all, stays a threat. In the
  // two-line case the limits text comes first and belongs to another path, so the last line
  // decides.
  const Case cases[] = {
      {0, path + ": OK\n", ScanOutcome::clean},
      {1, path + ": Win.Test.EICAR_HDB-1 FOUND\n", ScanOutcome::threat},
      // A file past one of its limits: reported, not scanned, so never clean.
      {1, path + ": Heuristics.Limits.Exceeded.MaxFileSize FOUND\n", ScanOutcome::failed},
      {1, path + ": Heuristics.Limits.Exceeded.MaxScanSize FOUND\n", ScanOutcome::failed},
      // A name can't fake the scanner's own verdict at the end of the line.
      {1,
       root_.path().string() + "/x: Heuristics.Limits.Exceeded FOUND\n" + path +
           ": Win.Test.EICAR_HDB-1 FOUND\n",
       ScanOutcome::threat},
      {1, "", ScanOutcome::threat},
      {2, "", ScanOutcome::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(scan_with_exit(c.code, c.out), (ScanReport{ScannerKind::clamscan, c.outcome}));
    EXPECT_THAT(recorded_args(),
                ElementsAre("--no-summary", "--max-filesize=4000M", "--max-scansize=4000M",
                            "--alert-exceeds-max=yes", file_.string()));
  }
}

TEST_F(VirusScanTest, AFileLargerThanClamscanCanReadIsNotScanned) {
  install_clamscan();
  fs::resize_file(file_, clamscan_max_file_bytes + 1);  // sparse: no disk space taken
  // The fake tool would exit with 0, which reads as clean, so the failed outcome comes from the
  // size check. The empty log then confirms that the scanner was not started.
  EXPECT_EQ(scan_with_exit(0), (ScanReport{ScannerKind::clamscan, ScanOutcome::failed}));
  EXPECT_TRUE(recorded_args().empty());
}

TEST_F(VirusScanTest, NoScannerMeansTheScanCouldNotRun) {
  EXPECT_FALSE(find_virus_scanner().has_value());
  // A report has to name some scanner even when none was found, and then it is clamscan.
  EXPECT_EQ(scan_file(file_), (ScanReport{ScannerKind::clamscan, ScanOutcome::failed}));
}

// The texts name the scanner that ran: Microsoft Defender when its program is there, else ClamAV.
TEST_F(VirusScanTest, TextsNameTheScannerThatRan) {
  struct Case {
    ScanReport report;
    std::string_view line;
  };
  const Case cases[] = {
      {{ScannerKind::defender, ScanOutcome::clean}, "Microsoft Defender: no threats found"},
      {{ScannerKind::defender, ScanOutcome::threat},
       "Microsoft Defender found a threat in this file"},
      {{ScannerKind::defender, ScanOutcome::failed}, "Microsoft Defender scan couldn't run"},
      {{ScannerKind::clamscan, ScanOutcome::clean}, "ClamAV: no threats found"},
      {{ScannerKind::clamscan, ScanOutcome::threat}, "ClamAV found a threat in this file"},
      {{ScannerKind::clamscan, ScanOutcome::failed}, "ClamAV scan couldn't run"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scan_log_line(c.report), c.line);
  EXPECT_EQ(threat_warning(ScannerKind::defender),
            "Microsoft Defender found a threat in this file. Check Windows Security.");
  EXPECT_EQ(threat_warning(ScannerKind::clamscan),
            "ClamAV found a threat in this file. Check ClamAV.");
}

TEST_F(VirusScanTest, RelativePathsAreMadeAbsoluteAndSignalsAreFailures) {
  // The name starts with a dash and has a blank in it. Made absolute it starts with a slash, so
  // the scanner can't take it for options.
  Command command = scan_command({ScannerKind::clamscan, "/usr/bin/clamscan"}, "-rf name");
  EXPECT_EQ(command.args.back(), (fs::current_path() / "-rf name").string());
  // No exit code, only signal 9: a scanner that was killed has given no verdict.
  EXPECT_EQ(scan_outcome(ScannerKind::defender, {std::nullopt, 9}, {}), ScanOutcome::failed);
}

TEST_F(VirusScanTest, AScanIsGivenUpWhenTheProgramCloses) {
  const fs::path scanner = root_ / "bin/clamscan";
  // exec turns the shell into the sleep, so stopping the scanner leaves no child running. The full
  // path to sleep is needed because PATH holds only the test's own folder.
  std::ofstream(scanner) << "#!/bin/sh\nexec /bin/sleep 300\n";
  fs::permissions(scanner, fs::perms::owner_all);
  const auto started = std::chrono::steady_clock::now();
  int asked = 0;
  // Answers false the first time and true the second. A count of exactly 2 shows that the scan
  // went on after the first answer and stopped asking after the second, and the time limit shows
  // it didn't wait out the 300 seconds.
  EXPECT_EQ(scan_file(file_, [&] { return ++asked >= 2; }).outcome, ScanOutcome::failed);
  EXPECT_EQ(asked, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace velmora
