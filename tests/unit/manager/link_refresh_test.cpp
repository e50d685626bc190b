#include "manager/link_refresh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/manager_parts.h"
#include "manager/request_headers.h"
#include "runner_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

constexpr std::string_view fresh_link = "https://mirror.example.com/file1.zip?token=new";

class LinkRefreshTest : public test::RunnerFixture {
 protected:
  std::string job_url(std::uint64_t id) const {
    return std::get<FileJob>(entry(id).job).engine.url.text();
  }
};

TEST_F(LinkRefreshTest, RefusalsLeaveTheDownloadAsItWas) {
  add_file(1, "main", DownloadState::done);
  add_file(2, "main", DownloadState::cancelled);
  add_media(3, DownloadState::error);
  add_file(4, "main");
  pump_queue(manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(4)));

  struct Case {
    std::uint64_t id;
    std::string_view link;
    CommandError error;
  };
  const CommandError bad_link{CommandErrorCode::bad_request,
                              "Enter a link starting with http:// or https://"};
  const CommandError busy{CommandErrorCode::busy,
                          "Pause the download first, then refresh its link."};
  const Case cases[] = {
      {4, "HTTPS://mirror.example.com/a.zip", bad_link},
      {4, "ftp://mirror.example.com/a.zip", bad_link},
      {4, "  ", bad_link},
      {99, fresh_link, {CommandErrorCode::error, "That download is no longer in the list."}},
      {4, fresh_link, busy},
      {1, fresh_link, busy},
      {2, fresh_link, busy},
      {3,
       fresh_link,
       {CommandErrorCode::error,
        "Video and audio downloads find fresh links by themselves: just resume it."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refresh_job_url(manager, c.id, c.link), std::unexpected(c.error)) << c.id;
  }
  for (std::uint64_t id : {1, 2, 4}) {
    EXPECT_EQ(info(id).url, link_of(id));
    EXPECT_EQ(job_url(id), link_of(id));
    EXPECT_THAT(log_texts(id), Not(Contains("Link refreshed"))) << id;
  }
  EXPECT_EQ(std::get<MediaJob>(entry(3).job).url, link_of(3));
}

TEST_F(LinkRefreshTest, APausedDownloadTakesTheTrimmedLinkAndItsCookiesAndStartsAgain) {
  add_file(1, "main", DownloadState::paused);
  {
    auto downloads = ManagerParts::downloads(*manager).lock();
    FetchJob& job = std::get<FileJob>(downloads->at(1).job).engine;
    job.segments = {{0, 99, 40}};
    job.validator = ETag{"\"v1\""};
    job.total = 100;
  }
  ManagerParts::download_cookies(*manager).lock()->emplace(
      1, std::vector<Cookie>{{"old", "1", "example.com", "/", false, {}}});
  ASSERT_TRUE(set_recapture_wait(*manager, 1));
  const std::vector<Cookie> fresh = {{"sid", "2", ".example.com", "/", false, std::nullopt}};

  auto reply =
      refresh_job_url(manager, 1, std::string("  ") + std::string(fresh_link) + "\n", fresh);

  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->url, fresh_link);
  ASSERT_TRUE(http->runs.wait_running(std::string(fresh_link)));
  EXPECT_EQ(info(1).state, DownloadState::downloading);
  EXPECT_THAT(log_texts(1),
              ElementsAre("Added", "Link refreshed", "Waiting in the queue", "Downloading"));
  EXPECT_EQ(stored(1)->url, fresh_link);
  const FetchJob job = std::get<FileJob>(entry(1).job).engine;
  EXPECT_EQ(job.url, fresh_link);
  EXPECT_EQ(job.segments, (std::vector<Segment>{{0, 99, 40}}));
  EXPECT_EQ(job.validator, (Validator{ETag{"\"v1\""}}));
  EXPECT_EQ(job.total, 100u);
  EXPECT_EQ(download_cookies_of(*manager, 1), fresh);
  EXPECT_FALSE(ManagerParts::recapture_wait(*manager).lock()->has_value());
}

TEST_F(LinkRefreshTest, AQueuedDownloadWithoutNewCookiesKeepsItsOwn) {
  set_max_concurrent(0);
  add_file(1);
  const std::vector<Cookie> kept = {{"sid", "1", "example.com", "/", false, std::nullopt}};
  ManagerParts::download_cookies(*manager).lock()->emplace(1, kept);
  auto reply = refresh_job_url(manager, 1, fresh_link);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->state, DownloadState::queued);
  EXPECT_EQ(job_url(1), fresh_link);
  EXPECT_EQ(download_cookies_of(*manager, 1), kept);
}

TEST_F(LinkRefreshTest, TheRecaptureWaitMatchesTheTitleInAnyCaseUntilItsDeadline) {
  add_file(1, "main", DownloadState::error);
  add_file(2, "main", DownloadState::error);
  add_media(3, DownloadState::error);
  EXPECT_EQ(set_recapture_wait(*manager, 3),
            std::unexpected(CommandError{
                CommandErrorCode::error,
                "Video and audio downloads find fresh links by themselves: just resume it."}));
  EXPECT_EQ(set_recapture_wait(*manager, 99),
            std::unexpected(
                CommandError{CommandErrorCode::error, "That download is no longer in the list."}));

  ASSERT_TRUE(set_recapture_wait(*manager, 1));
  ASSERT_TRUE(set_recapture_wait(*manager, 2));  // replaces the wait for 1
  EXPECT_EQ(take_recapture_wait(*manager, "FILE1.zip"), std::nullopt);
  clock.advance(599'999ms);
  EXPECT_EQ(take_recapture_wait(*manager, "FILE2.ZIP"), 2u);
  EXPECT_EQ(take_recapture_wait(*manager, "file2.zip"), std::nullopt);  // taken once

  ASSERT_TRUE(set_recapture_wait(*manager, 1));
  clock.advance(600s);
  EXPECT_EQ(take_recapture_wait(*manager, "file1.zip"), std::nullopt);
  EXPECT_TRUE(
      ManagerParts::recapture_wait(*manager).lock()->has_value());  // stays, matching nothing
}

}  // namespace
}  // namespace velmora
