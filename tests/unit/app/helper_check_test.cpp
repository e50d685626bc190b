/*
 * Exercises the start-up check of the helper tools by controlling whether each program is allowed
 * to start. The fixture fills a tools folder with small scripts and a fake yt-dlp, and a spawn
 * hook refuses a chosen number of starts while counting them by tool. Each test then runs
 * check_helpers and compares the counts, the captured log and the notifications. A last test
 * checks, without starting anything, the sentence that tells which yt-dlp is in use.
 */
#include "app/helper_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "core/log.h"
#include "core/process.h"
#include "support/fake_ytdlp.h"
#include "support/log_capture.h"
#include "unit/app/recording_notifier.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A step of 1 ms keeps the retries after a refused start from slowing the tests.
constexpr ToolTimings quick{.refused_start_step = 1ms, .run_limit = 10s};

using test::RecordingNotifier;

class HelperCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "deno"}) {
      const fs::path program = fake.tools_dir() / (std::string(tool) + ".exe");
      // A newly written file isn't executable, so the owner's rights are added before the script
      // can stand in for a tool.
      test::write_whole_file(program, "#!/bin/sh\necho version\n");
      fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    }
    fake.print("2025.01.01\n");
    capture.emplace();
  }
  void TearDown() override {
    // The hook captures the fixture, so it is removed before the fixture's members are destroyed.
    set_spawn_hook({});
    capture.reset();
  }

  // Refuses the first `refusals[tool]` starts of each tool named there, as the system refuses a
  // program it won't run, and counts every start by tool.
  void refuse(std::map<std::string, int> refusals) {
    // The lambda is mutable because it counts down its own copy of the map. With {"ffmpeg", 2} the
    // first two starts see 2 and 1 and get EACCES, and the third sees 0 and goes ahead. A tool not
    // named is inserted as 0 and so is never refused.
    set_spawn_hook([this, refusals](const fs::path& program, std::span<const std::string>) mutable {
      std::lock_guard lock(mutex_);
      const std::string tool = program.stem().string();
      ++starts[tool];
      return refusals[tool]-- > 0 ? EACCES : 0;
    });
  }

  test::FakeYtdlp fake{VELMORA_FAKE_YTDLP};
  AppStates states;
  RecordingNotifier notifier;
  std::mutex mutex_;
  std::optional<test::LogCapture> capture;
  std::map<std::string, int> starts;
};

TEST_F(HelperCheckTest, ToolsTheSystemKeepsRefusingAreLoggedAndNotifiedOnce) {
  // 99 is more than the check will try, so these two tools never start. The expected 4 is the
  // first start plus three retries.
  refuse({{"ffmpeg", 99}, {"deno", 99}});
  check_helpers(notifier, states, quick);

  // yt-dlp: its version, then its options (whether it knows --js-runtimes).
  EXPECT_EQ(starts, (std::map<std::string, int>{
                        {"yt-dlp", 2}, {"ffmpeg", 4}, {"ffprobe", 1}, {"deno", 4}}));
  const auto log = capture->lines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], (test::LoggedLine{LogLevel::error,
                                      "The system's security policy blocked: ffmpeg, deno"}));
  EXPECT_EQ(log[1].text, "yt-dlp 2025.01.01 runs from " +
                             (fake.tools_dir() / "yt-dlp" / "yt-dlp.exe").string() +
                             ", with deno from " + (fake.tools_dir() / "deno.exe").string() +
                             " as its JS runtime");
  // Two blocked tools still give a single notification, with both names in its body.
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].first, "The system blocked part of Velmora");
  EXPECT_EQ(notifier.shown[0].second,
            "The system blocked a tool Velmora needs for video downloads. Reinstall Velmora from "
            "its website or use Report a problem. (ffmpeg, deno)");
}

TEST_F(HelperCheckTest, ToolsThatStartInTheEndOrAreMissingAreNotBlocked) {
  // ffmpeg starts on its third attempt and deno on its fourth, the last one allowed. The removed
  // ffprobe must not be reported as blocked either.
  refuse({{"ffmpeg", 2}, {"deno", 3}});
  fs::remove(fake.tools_dir() / "ffprobe.exe");
  check_helpers(notifier, states, quick);

  EXPECT_EQ(starts["ffmpeg"], 3);
  EXPECT_EQ(starts["deno"], 4);
  const auto log = capture->lines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], (test::LoggedLine{LogLevel::info, "helpers ready"}));
  EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(HelperCheckTest, ACheckThatLearnsTheProgramEndsStopsBetweenToolsAndReportsNothing) {
  refuse({{"ffmpeg", 99}});
  // The program starts ending while yt-dlp runs.
  const CheckEnding ending = [this] {
    // The hook writes the counts under the same mutex. The answer turns true once the first yt-dlp
    // start has been counted.
    std::lock_guard lock(mutex_);
    return starts["yt-dlp"] > 0;
  };
  check_helpers(notifier, states, quick, ending);

  // The whole map is compared, so this also shows that yt-dlp wasn't asked for its options and
  // that no other tool was started.
  EXPECT_EQ(starts, (std::map<std::string, int>{{"yt-dlp", 1}}));
  EXPECT_TRUE(capture->lines().empty());
  EXPECT_TRUE(notifier.shown.empty());
}

TEST(YtdlpInUseLine, SaysWhichCopyRunsAndWhyItHasNoJsRuntime) {
  const std::filesystem::path ytdlp = "/usr/bin/yt-dlp";
  const std::filesystem::path deno = "/opt/velmora/bin/deno.exe";
  struct Case {
    std::optional<std::string> version;
    bool knows;
    std::optional<std::filesystem::path> deno;
    std::string line;
  };
  // When deno is missing and yt-dlp is also too old, the line names the missing deno. Without a
  // version, yt-dlp counts as not having run, and the deno path given is left out.
  const Case cases[] = {
      {"2025.11.12", true, deno,
       "yt-dlp 2025.11.12 runs from /usr/bin/yt-dlp, with deno from /opt/velmora/bin/deno.exe "
       "as its JS runtime"},
      {"2023.03.04", false, deno,
       "yt-dlp 2023.03.04 runs from /usr/bin/yt-dlp, without a JS runtime: this yt-dlp doesn't "
       "know --js-runtimes"},
      {"2023.03.04", false, std::nullopt,
       "yt-dlp 2023.03.04 runs from /usr/bin/yt-dlp, without a JS runtime: deno was not found"},
      {std::nullopt, false, deno,
       "yt-dlp didn't run from /usr/bin/yt-dlp: video and audio downloads won't work"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ytdlp_in_use_line(ytdlp, c.version, c.knows, c.deno), c.line);
}

}  // namespace
}  // namespace velmora
