/*
 * Checks how a download's link is replaced in place: a refused refresh must change nothing, and an
 * accepted one must reach the list entry, its engine job, the stored copy and the next run. The
 * tests put entries in through the fixture, call refresh_job_url or the recapture wait functions,
 * and read the results back from the manager's own parts. The gap tests wrap the secret store so
 * that a competing command runs in the middle of a refresh, which shows whether a keyring change
 * is rolled back.
 */
#include "manager/link_refresh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "manager/download_removal.h"
#include "manager/job_actions.h"
#include "manager/link_password.h"
#include "manager/manager_parts.h"
#include "manager/request_headers.h"
#include "runner_fixture.h"
#include "system/credentials.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Has no blanks around it, so it is also the exact text expected after a padded link is trimmed.
constexpr std::string_view fresh_link = "https://mirror.example.com/file1.zip?token=new";

class LinkRefreshTest : public test::RunnerFixture {
 protected:
  // Reads the engine's copy of the link, which is held apart from info.url. Works for file
  // downloads only: std::get throws for a MediaJob.
  std::string job_url(std::uint64_t id) const {
    return std::get<FileJob>(entry(id).job).engine.url.text();
  }
};

TEST_F(LinkRefreshTest, RefusalsLeaveTheDownloadAsItWas) {
  add_file(1, "main", DownloadState::done);
  add_file(2, "main", DownloadState::cancelled);
  add_media(3, DownloadState::error);
  add_file(4, "main");
  // Gets download 4 running, and the wait below makes sure of it, so that its case is refused as
  // busy and not accepted as a queued one.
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
  // The bad links go to the running download 4 and still give bad_link, so the link is checked
  // before the state. An uppercase scheme counts as bad. Done and cancelled downloads answer busy
  // like a running one, while 3 is refused for its kind.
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
  // Both copies of the link must be the old one. 99 has no entry, and 3 holds a MediaJob, so it is
  // checked apart below.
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
    // The inner block frees `downloads` before the calls below, which need that lock themselves;
    // taking one rank twice on a thread aborts.
    auto downloads = ManagerParts::downloads(*manager).lock();
    FetchJob& job = std::get<FileJob>(downloads->at(1).job).engine;
    // Progress the refresh must carry over: the segment from 0 to 99 spans the whole total of 100,
    // and the same three values are expected at the end.
    job.segments = {{0, 99, 40}};
    job.validator = ETag{"\"v1\""};
    job.total = 100;
  }
  ManagerParts::download_cookies(*manager).lock()->emplace(
      1, std::vector<Cookie>{{"old", "1", "example.com", "/", false, {}}});
  // Set for the same download, so that the last check can show a successful refresh ends the wait.
  ASSERT_TRUE(set_recapture_wait(*manager, 1));
  const std::vector<Cookie> fresh = {{"sid", "2", ".example.com", "/", false, std::nullopt}};

  auto reply =
      refresh_job_url(manager, 1, std::string("  ") + std::string(fresh_link) + "\n", fresh);

  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->url, fresh_link);
  // Runs are looked up by link, so finding this one shows that the engine was given the new link,
  // without a separate resume call.
  ASSERT_TRUE(http->runs.wait_running(std::string(fresh_link)));
  EXPECT_EQ(info(1).state, DownloadState::downloading);
  // The order matters: the link is changed before the download goes back to the queue, so no run
  // can start on the old one.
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
  // With no slots the download stays queued, which shows that a queued download is accepted and
  // not refused as busy.
  set_max_concurrent(0);
  add_file(1);
  const std::vector<Cookie> kept = {{"sid", "1", "example.com", "/", false, std::nullopt}};
  ManagerParts::download_cookies(*manager).lock()->emplace(1, kept);
  // Leaving out the cookies means keep the old ones; a given list replaces them, as in the test
  // above.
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
  // Would match download 1 if its wait were still there. A title that matches nothing leaves the
  // wait in place, since the next call still finds 2.
  EXPECT_EQ(take_recapture_wait(*manager, "FILE1.zip"), std::nullopt);
  // One millisecond short of the 600 s limit, so the wait still counts.
  clock.advance(599'999ms);
  EXPECT_EQ(take_recapture_wait(*manager, "FILE2.ZIP"), 2u);
  EXPECT_EQ(take_recapture_wait(*manager, "file2.zip"), std::nullopt);  // taken once

  ASSERT_TRUE(set_recapture_wait(*manager, 1));
  // Exactly 600 s after the wait was set is already too late: the deadline itself is excluded.
  clock.advance(600s);
  EXPECT_EQ(take_recapture_wait(*manager, "file1.zip"), std::nullopt);
  EXPECT_TRUE(
      ManagerParts::recapture_wait(*manager).lock()->has_value());  // stays, matching nothing
}

// Passes every call on to the fixture's memory store; before the first change of an entry it runs
// `meanwhile`, as a command that comes in while a refresh has released `downloads`.
class StoreWithAGap final : public SecretStore {
 public:
  explicit StoreWithAGap(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}

  std::optional<StoredSecret> read(std::string_view target) override {
    return inner_->read(target);
  }
  std::expected<void, std::string> write(std::string_view target, std::string_view user,
                                         std::string_view secret) override {
    gap();
    return inner_->write(target, user, secret);
  }
  void remove(std::string_view target) override {
    gap();
    inner_->remove(target);
  }
  std::vector<std::string> targets(std::string_view prefix) override {
    return inner_->targets(prefix);
  }

  std::function<void()> meanwhile;

 private:
  void gap() {
    // Emptied before it runs, because the command may change the store itself, as a removal does,
    // and would otherwise set itself off again. The refresh's later writes, such as putting an
    // entry back, then pass straight through.
    if (auto run = std::exchange(meanwhile, {})) run();
  }

  std::shared_ptr<SecretStore> inner_;
};

class LinkRefreshGapTest : public LinkRefreshTest {
 protected:
  // Replaces the base set-up, so the manager writes through gap_store while the tests use the
  // inner secret_store directly, without setting off the gap.
  void SetUp() override { manager = make_runner_manager(nullptr, gap_store); }

  std::optional<Credential> kept(std::uint64_t id) const {
    return read_credential(*secret_store, link_password_key(manager->store_id(), id));
  }

  // Base members are built first, so secret_store already exists here. Both share one memory
  // store.
  std::shared_ptr<StoreWithAGap> gap_store = std::make_shared<StoreWithAGap>(secret_store);
};

TEST_F(LinkRefreshGapTest, ARefreshRefusedAfterTheKeyringChangedPutsItsEntryBack) {
  enum class Meanwhile { resumed, removed };
  struct Case {
    std::uint64_t id;
    std::optional<std::string> before;  // the download's kept password
    std::string_view user_info;         // of the fresh link
    Meanwhile meanwhile;
    CommandErrorCode refused;
  };
  // The removal first: its clean-up, which forgets the password, is waited for while no run
  // keeps the task count up.
  const Case cases[] = {
      {1, "old", "ann:new", Meanwhile::removed, CommandErrorCode::error},
      {2, "old", "ann:new", Meanwhile::resumed, CommandErrorCode::busy},
      {3, std::nullopt, "ann:new", Meanwhile::resumed, CommandErrorCode::busy},
      {4, "old", "ann", Meanwhile::resumed, CommandErrorCode::busy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    add_file(c.id, "main", DownloadState::paused);
    const std::string key = link_password_key(manager->store_id(), c.id);
    if (c.before) {
      ASSERT_TRUE(write_credential(*secret_store, key, "ann@example.com", *c.before));
    }
    // Runs at the refresh's first keyring change, after it has accepted the paused download but
    // before it has committed the link. The command changes the state in between, so the refresh
    // must notice that and refuse.
    gap_store->meanwhile = [&] {
      if (c.meanwhile == Meanwhile::removed) {
        ASSERT_TRUE(remove_from_list(manager, c.id));
        ASSERT_TRUE(manager->wait_for_tasks(5s));
        return;
      }
      resume_job(manager, c.id);
      // Waits until the run is under way, so the refresh finds the download busy when it looks
      // again.
      ASSERT_TRUE(http->runs.wait_running(link_of(c.id)));
    };
    // Case 4 gives a name without a password. Its refusal shows that such a link changes the
    // keyring too, as nothing else sets off the gap.
    const std::string link = "https://" + std::string(c.user_info) + "@example.com/new.zip";
    auto refreshed = refresh_job_url(manager, c.id, link);
    ASSERT_FALSE(refreshed.has_value());
    EXPECT_EQ(refreshed.error().code, c.refused);
    // Case 2 gets "old" back, not "new", and case 3 had no entry and must end with none. Case 1
    // had "old" but was removed, so putting it back would leave a password for a download that is
    // gone.
    const std::optional<Credential> expected =
        c.before && c.meanwhile == Meanwhile::resumed
            ? std::optional<Credential>(Credential{"ann@example.com", *c.before})
            : std::nullopt;
    EXPECT_EQ(kept(c.id), expected);
  }
}

}  // namespace
}  // namespace velmora
