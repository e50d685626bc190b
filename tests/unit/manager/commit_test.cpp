/*
 * Checks what committing a download does: it writes a log line when the state has changed, stamps
 * the finish time, saves the record and announces it. The fixture puts one download into the list,
 * and the tests change its entry under the list lock, commit it and compare the log, the recorded
 * announcements and what a second manager reads back from storage. The test clock moves only when
 * told to, so each line's time can be worked out exactly.
 */
#include "manager/commit.h"

#include <gtest/gtest.h>

#include "manager/manager.h"
#include "manager/manager_parts.h"
#include "manager_fixture.h"

namespace velmora {
namespace {

class CommitTest : public test::ManagerFixture {
 protected:
  void SetUp() override {
    manager = make_manager();
    DownloadInfo info = make_info(1, DownloadState::queued);
    // Starts with an empty log, so that the tests can count lines from zero.
    info.log.clear();
    insert(*manager, info, make_file_job(folder.path(), "a.zip"));
    // A new download's last logged state is queued; start from another one so
    // that the first commit writes its line.
    ManagerParts::downloads(*manager).lock()->at(1).logged_state = DownloadState::cancelled;
  }

  // Sets the state, moves the clock on by one second and commits.
  void commit_state(DownloadState state) {
    clock.advance(std::chrono::seconds(1));
    // The entry is a reference into the locked list, so the lock has to be held through both the
    // change and the commit.
    auto downloads = ManagerParts::downloads(*manager).lock();
    DownloadEntry& entry = downloads->at(1);
    entry.info.state = state;
    commit_download(*manager, entry);
  }

  DownloadInfo info() { return manager->get_download_info(1).value(); }

  std::shared_ptr<Manager> manager;
};

TEST_F(CommitTest, WritesOneStateLinePerChangeWithItsTime) {
  using S = DownloadState;
  for (S state : {S::queued, S::downloading, S::paused, S::queued, S::downloading, S::done}) {
    commit_state(state);
  }
  // Each commit first moves the clock on by 1000 ms, so the nth line is stamped start_ms + n *
  // 1000. Returning to an earlier state writes a line again, because only the last logged state is
  // compared.
  const std::vector<LogLine> want = {
      {static_cast<std::uint64_t>(start_ms + 1000), "Waiting in the queue"},
      {static_cast<std::uint64_t>(start_ms + 2000), "Downloading"},
      {static_cast<std::uint64_t>(start_ms + 3000), "Paused"},
      {static_cast<std::uint64_t>(start_ms + 4000), "Waiting in the queue"},
      {static_cast<std::uint64_t>(start_ms + 5000), "Downloading"},
      {static_cast<std::uint64_t>(start_ms + 6000), "Finished"},
  };
  EXPECT_EQ(info().log, want);
  EXPECT_EQ(info().finished_at, static_cast<std::uint64_t>(start_ms + 6000));
  // Every commit was saved and announced.
  ASSERT_EQ(updates.size(), 6u);
  EXPECT_EQ(updates.back(), info());
  // Releases the first manager, so that the record found by the next one has to come from storage
  // and not from memory.
  manager.reset();
  EXPECT_EQ(make_manager()->get_download_info(1), updates.back());
}

TEST_F(CommitTest, StateLinesCarryTheWarningAndTheError) {
  DownloadInfo record = make_info(1, DownloadState::done);
  struct Case {
    DownloadState state;
    std::optional<std::string> warning, error;
    std::string want;
  };
  // An empty warning counts as none and adds no brackets. A failure with a missing or empty error
  // still gets a reason, "unknown error".
  const Case cases[] = {
      {DownloadState::done, "The file changed on the server, so the download started over.",
       std::nullopt, "Finished (The file changed on the server, so the download started over.)"},
      {DownloadState::done, "", std::nullopt, "Finished"},
      {DownloadState::error, std::nullopt, std::nullopt, "Failed: unknown error"},
      {DownloadState::error, std::nullopt, "", "Failed: unknown error"},
      {DownloadState::error, std::nullopt, "The server answered 404 Not Found.",
       "Failed: The server answered 404 Not Found."},
      {DownloadState::merging, std::nullopt, std::nullopt, "Merging video and audio"},
      {DownloadState::converting, std::nullopt, std::nullopt, "Converting"},
      {DownloadState::finishing, std::nullopt, std::nullopt, "Finishing"},
      {DownloadState::cancelled, std::nullopt, std::nullopt, "Cancelled"},
  };
  for (const Case& c : cases) {
    // The record is shared by all cases, so each one sets all three fields and nothing is carried
    // over from the case before.
    record.state = c.state;
    record.warning = c.warning;
    record.error = c.error;
    EXPECT_EQ(state_line(record), c.want);
  }
}

TEST_F(CommitTest, AnUnchangedStateIsSavedAndAnnouncedWithoutALine) {
  commit_state(DownloadState::paused);
  {
    auto downloads = ManagerParts::downloads(*manager).lock();
    DownloadEntry& entry = downloads->at(1);
    // Changes something other than the state. The commit must still save and announce it, but the
    // log keeps just the line from the pause.
    entry.info.queue = "q2";
    commit_download(*manager, entry);
  }
  EXPECT_EQ(info().log.size(), 1u);
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates.back().queue, "q2");
  manager.reset();
  EXPECT_EQ(make_manager()->get_download_info(1)->queue, "q2");
}

TEST_F(CommitTest, FinishedAtIsNeverOverwritten) {
  commit_state(DownloadState::done);
  const auto first = info().finished_at;
  commit_state(DownloadState::queued);
  commit_state(DownloadState::done);
  // The first finish is stamped at start_ms + 1000 and the second would be start_ms + 3000. The
  // earlier time stays, while the log still gains its second "Finished" line.
  EXPECT_EQ(info().finished_at, first);
  EXPECT_EQ(info().log.back().text, "Finished");
}

TEST_F(CommitTest, TheLogKeepsTheNewest100Lines) {
  for (int i = 0; i < 101; ++i) {
    // Alternating between two states makes each of the 101 commits write a line. The one stamped
    // start_ms + 1000 is pushed out, so the log runs from + 2000 to + 101000.
    commit_state(i % 2 == 0 ? DownloadState::queued : DownloadState::paused);
  }
  const auto log = info().log;
  ASSERT_EQ(log.size(), 100u);
  EXPECT_EQ(log.front().at, static_cast<std::uint64_t>(start_ms + 2000));
  EXPECT_EQ(log.back().at, static_cast<std::uint64_t>(start_ms + 101000));
}

TEST_F(CommitTest, AClockBefore1970StampsZero) {
  // Log times are unsigned, so a negative clock value converted directly would become a huge time;
  // it is stamped as 0 instead.
  clock.set_unix_ms(-5000);
  auto downloads = ManagerParts::downloads(*manager).lock();
  DownloadEntry& entry = downloads->at(1);
  push_log_entry(entry, "Link refreshed", clock);
  EXPECT_EQ(entry.info.log.back(), (LogLine{0, "Link refreshed"}));
}

}  // namespace
}  // namespace velmora
