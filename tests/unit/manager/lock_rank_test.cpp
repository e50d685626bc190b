/*
 * Checks that locks carry a rank and that taking them against the rank order, or twice at one
 * rank, aborts with a message naming both ranks. The record of held locks is kept per thread, and
 * holds_lock and require_lock ask it. Allowed nestings simply have to finish; forbidden ones run
 * as death tests in a child process, so the parent's record stays empty.
 */
#include "manager/lock_rank.h"

#include <gtest/gtest.h>

#include <thread>

#include "manager/guarded.h"

namespace velmora {
namespace {

class LockRankTest : public ::testing::Test {
 protected:
  // The threadsafe style starts the test binary afresh for each death test instead of only
  // forking, so threads in the parent cannot upset the child.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  Guarded<int> default_folder{LockRank::default_folder, 0};
  Guarded<int> downloads{LockRank::downloads, 0};
  Guarded<int> running_queues{LockRank::running_queues, 0};
  Guarded<int> busy_queues{LockRank::busy_queues, 0};
  Guarded<int> store{LockRank::store, 0};
  Guarded<int> settings{LockRank::settings, 0};
};

TEST_F(LockRankTest, TheDocumentedNestingsPass) {
  {
    auto d = downloads.lock();
    auto r = running_queues.lock();
    auto b = busy_queues.lock();
    EXPECT_TRUE(holds_lock(LockRank::downloads) && holds_lock(LockRank::busy_queues));
  }
  {
    auto d = downloads.lock();
    auto s = store.lock();
    // Released first, so this block shows store and settings each nested in downloads, not in one
    // another.
    s.unlock();
    auto settings_lock = settings.lock();
  }
  {
    auto f = default_folder.lock();
    auto s = settings.lock();
  }
  EXPECT_FALSE(holds_lock(LockRank::downloads));
}

TEST_F(LockRankTest, ReleasingOutOfOrderKeepsTheRecordRight) {
  auto d = downloads.lock();
  auto r = running_queues.lock();
  // The outer lock goes first, so the record cannot be a plain stack: dropping the newest entry
  // would lose running_queues.
  d.unlock();
  EXPECT_FALSE(holds_lock(LockRank::downloads));
  EXPECT_TRUE(holds_lock(LockRank::running_queues));
  r.unlock();
  // Nothing held any more: any order may start again.
  auto s = settings.lock();
  s.unlock();
  auto d2 = downloads.lock();
}

TEST_F(LockRankTest, RanksAreKeptPerThread) {
  auto s = settings.lock();
  // On one thread this order aborts, as the next test shows. The join comes while `s` is still
  // held, so the two locks do overlap.
  std::thread other([&] { auto d = downloads.lock(); });
  other.join();
}

TEST_F(LockRankTest, AnOutOfOrderNestingAborts) {
  EXPECT_DEATH(
      {
        auto s = settings.lock();
        auto d = downloads.lock();
      },
      "lock order violation: taking downloads while holding settings");
  EXPECT_DEATH(
      {
        auto b = busy_queues.lock();
        auto r = running_queues.lock();
      },
      "taking running_queues while holding busy_queues");
  EXPECT_DEATH(
      {
        auto s = store.lock();
        auto d = downloads.lock();
      },
      "taking downloads while holding store");
}

TEST_F(LockRankTest, TakingTheSameRankTwiceAborts) {
  // A separate object with its own value: the check goes by rank, not by object.
  Guarded<int> other_downloads{LockRank::downloads, 0};
  EXPECT_DEATH(
      {
        auto d = downloads.lock();
        auto again = other_downloads.lock();
      },
      "taking downloads while holding downloads");
}

TEST_F(LockRankTest, RequireLockAbortsWithoutTheLock) {
  // The second argument opens the message, so a failure names the step that lacked its lock.
  EXPECT_DEATH(require_lock(LockRank::downloads, "the commit step"),
               "the commit step runs without holding downloads");
  auto d = downloads.lock();
  require_lock(LockRank::downloads, "the commit step");
}

}  // namespace
}  // namespace velmora
