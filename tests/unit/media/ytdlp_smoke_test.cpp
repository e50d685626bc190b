// Debian's real yt-dlp through the same tool layer: its version line, and a direct video link
// on the loopback server read into a probe result (the copy predates "--js-runtimes", so the
// probe must not pass it). The test command installs yt-dlp, so a
// machine without it fails here rather than passing over the check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/json/parser.h"
#include "media/format_options.h"
#include "media/media_probe.h"
#include "media/ytdlp_info.h"
#include "support/http/loopback_server.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;

class YtdlpSmokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto installed = find_program_on_path("yt-dlp");
    ASSERT_TRUE(installed) << "yt-dlp is not installed (Debian package yt-dlp)";
    std::filesystem::create_directories(tools / "yt-dlp");
    std::filesystem::create_symlink(*installed, tools / "yt-dlp" / "yt-dlp.exe");
    env.set("VELMORA_BIN_DIR", tools.path().string());
  }

  test::TempFolder tools;
  test::TempFolder cache;
  test::ScopedEnv env;
};

TEST_F(YtdlpSmokeTest, ItsVersionLineIsRead) {
  auto version = run_helper_with_retry("yt-dlp", {"--version"});
  ASSERT_TRUE(version.has_value());
  // A date: 2023.03.04, or with a build number after it.
  ASSERT_GE(version->size(), 10u) << *version;
  EXPECT_EQ(version->substr(4, 1) + version->substr(7, 1), "..") << *version;
  EXPECT_TRUE(std::all_of(version->begin(), version->begin() + 4, ::isdigit)) << *version;
}

TEST_F(YtdlpSmokeTest, ALoopbackVideoLinkBecomesAnOriginalFileChoice) {
  test::LoopbackHttpServer server;
  const std::string link = server.url("/file?type=video/mp4&size=3000");
  MediaProbeRequest request;
  request.link = link;
  request.cache_dir = cache.path();
  request.probe_id = "p1";
  JobControl control;
  auto probed = run_probe(request, control);
  ASSERT_TRUE(probed.has_value()) << probed.error();
  ASSERT_EQ(probed->options.size(), 1u);
  EXPECT_EQ(probed->options[0].id, "file");
  EXPECT_FALSE(probed->options[0].ext.empty());
  EXPECT_EQ(probed->site, "Generic");
  EXPECT_THAT(server.requests().back().target, HasSubstr("/file"));
}

}  // namespace
}  // namespace velmora
