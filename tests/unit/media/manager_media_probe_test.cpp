// The link probe of the Manager with the yt-dlp engine installed: a web page's formats come
// from yt-dlp (here the fake), and a plain file stops yt-dlp while it runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "manager/probe_url.h"
#include "media/ytdlp_media_engine.h"
#include "unit/manager/loopback_manager_fixture.h"
#include "unit/media/media_scenarios.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class ManagerMediaProbeTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override {
    env.set("TMPDIR", temp.path().string());
    ManagerSetup setup = base_setup();
    setup.media_engine = make_ytdlp_media_engine(test::quick_media_tools());
    start_manager(std::move(setup));
    // Patient enough for the server's delayed answer below.
    manager->replace_http_client(test::quick_client(10s));
  }

  test::TempFolder temp;
  test::ScopedEnv env;
  test::FakeYtdlp fake{VELMORA_FAKE_YTDLP};
};

TEST_F(ManagerMediaProbeTest, AWebPageIsProbedByYtdlpAndCached) {
  fake.print(test::read_whole_file(VELMORA_MEDIA_FIXTURES "/video.json"));
  const std::string link = server.url("/file?type=text/html;%20charset=utf-8&size=300");

  auto result = probe_url(*manager, " " + link + " ", std::nullopt);

  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->title, "A Test Clip");
  EXPECT_EQ(result->site, "Videosite");
  EXPECT_EQ(result->options.size(), 5u);
  EXPECT_FALSE(result->file.has_value());
  EXPECT_EQ(manager->clone_probe(result->probe_id), result.value());
  const std::vector<std::string> args = fake.runs().back().args;
  EXPECT_EQ(args.back(), link);
  // The Manager's cache folder.
  EXPECT_NE(std::ranges::search(
                args, std::vector<std::string>{"--cache-dir", (folder / "yt-dlp").string()})
                .begin(),
            args.end());

  // yt-dlp's failure is the probe's sentence; nothing is cached.
  fake.clear();
  fake.print_error("ERROR: [generic] Unsupported URL: " + link + "\n").exit_with(1);
  EXPECT_EQ(probe_link(*manager, "p-failed", link, std::nullopt, std::nullopt),
            std::unexpected("Unsupported URL: " + link));
  EXPECT_FALSE(manager->clone_probe("p-failed").has_value());
}

TEST_F(ManagerMediaProbeTest, APlainFileStopsYtdlpAndRemovesItsCookieFile) {
  fake.spawn_grandchild().stall();
  // The server waits before it answers, so that yt-dlp is surely running by then.
  const std::string link = server.url("/file?size=1000&head_delay=3");
  const LinkContext context{"https://pages.example/", {{"sid", "1", "127.0.0.1", "/", false, {}}}};

  auto result = probe_link(*manager, "p-file", link, context, std::nullopt);

  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->site, "Direct link");
  ASSERT_TRUE(manager->wait_for_tasks(10s));
  const std::vector<test::FakeRun> runs = fake.runs();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_TRUE(runs[0].cookie_file.has_value());
  EXPECT_THAT(std::vector(runs[0].args.end() - 8, runs[0].args.end()),
              ElementsAre("-J", "--referer", "https://pages.example/", "--cookies",
                          runs[0].cookie_file->path, "--flat-playlist", "--", link));
  auto grandchild = fake.wait_for_grandchild();
  ASSERT_TRUE(grandchild.has_value());
  EXPECT_TRUE(test::wait_until([&] { return test::process_gone(runs[0].pid); }));
  EXPECT_TRUE(test::wait_until([&] { return test::process_gone(*grandchild); }));
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
}  // namespace velmora
