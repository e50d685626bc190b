// velmora-fetch, the engine's command-line driver, run as a program against the loopback
// server: the output file is replaced only by a complete download.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/process.h"
#include "support/http/loopback_server.h"
#include "support/temp_folder.h"
#include "unit/engine/file_contents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Differs from anything the server sends, so a kept file and a replaced one cannot be confused.
constexpr std::string_view old_bytes = "the file from an earlier run";

class VelmoraFetchTest : public ::testing::Test {
 protected:
  // Runs the program to its end, with a 60-second deadline, and captures both output streams. If
  // it cannot be run, the check records the failure and an empty result lets the test go on to its
  // own checks.
  ProcessResult fetch(std::string_view target) const {
    Command command;
    command.program = VELMORA_FETCH_PROGRAM;
    command.args = {"--connections", "4", server_.url(target), output().string()};
    command.out = OutputSink::capture();
    command.err = OutputSink::capture();
    auto result = run_process(command, std::chrono::steady_clock::now() + 60s);
    EXPECT_TRUE(result) << result.error().message();
    return result ? *result : ProcessResult{};
  }

  fs::path output() const { return dir_ / "out.bin"; }

  // Every entry of the folder but the output.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path() != output()) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  test::LoopbackHttpServer server_;
  test::TempFolder dir_;
};

// The temporary stream closes at the end of its statement, so the old bytes are on disk before the
// program starts. An empty folder listing shows that the failed run also removed its own working
// file.
TEST_F(VelmoraFetchTest, AFailedRunKeepsTheOutputItWouldHaveReplaced) {
  std::ofstream(output()) << old_bytes;
  // The probe is answered; the download's own request is not.
  const auto result = fetch("/file?size=300000&fail_after=1&fail_status=404");
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "velmora-fetch: The server answered 404 Not Found.\n");
  EXPECT_EQ(test::read_all(output()), old_bytes);
  EXPECT_TRUE(others().empty());
}

// The name out.bin.vlpart is already taken, so the run has to work under another name and leave
// nothing else behind.
TEST_F(VelmoraFetchTest, ACompleteRunReplacesTheOutputAndLeavesSomeoneElsesPartFile) {
  std::ofstream(output()) << old_bytes;
  std::ofstream(dir_ / "out.bin.vlpart") << old_bytes;
  const auto result = fetch("/file?size=3000000");
  EXPECT_EQ(result.status.code, 0) << result.err;
  // Compared inside EXPECT_TRUE so that a mismatch does not print 3'000'000 bytes.
  EXPECT_TRUE(test::read_all(output()) == test::file_body(0, 3'000'000));
  EXPECT_EQ(test::read_all(dir_ / "out.bin.vlpart"), old_bytes);
  EXPECT_EQ(others(), std::vector<std::string>{"out.bin.vlpart"});
}

}  // namespace
}  // namespace velmora
