// The page's first answer, waited for by the start's own checks: a wait without it ends at its
// limit, an answer given while someone waits ends the wait at once, and later waits don't wait;
// the program's exit ends every wait without an answer. The latch is process-wide and changes
// once: each test walks it through one change in a process that has not changed it yet.

#include "shell/page_answered.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The exit's side, in a process of its own (forked while the latch is still unchanged, since
// this test comes first), so that the stop doesn't reach the other test.
TEST(PageAnsweredTest, TheExitEndsEveryWaitWithoutAnAnswer) {
  EXPECT_EXIT(
      {
        std::thread exit([] {
          std::this_thread::sleep_for(50ms);
          stop_waiting_for_page();
        });
        auto start = Clock::now();
        const bool first_answered = wait_until_page_answered(60s);
        const bool first_at_once = Clock::now() - start < 30s;
        exit.join();
        start = Clock::now();
        const bool later_answered = wait_until_page_answered(60s);
        const bool later_at_once = Clock::now() - start < 1s;
        std::fprintf(stderr, "answered %d %d, at once %d %d\n", first_answered, later_answered,
                     first_at_once, later_at_once);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "answered 0 0, at once 1 1");
}

TEST(PageAnsweredTest, AWaitEndsAtTheFirstAnswerOrAtItsLimit) {
  auto start = Clock::now();
  EXPECT_FALSE(wait_until_page_answered(50ms));
  EXPECT_GE(Clock::now() - start, 50ms);

  std::thread page([] {
    std::this_thread::sleep_for(50ms);
    mark_page_answered();
  });
  start = Clock::now();
  EXPECT_TRUE(wait_until_page_answered(60s));
  EXPECT_LT(Clock::now() - start, 30s);
  page.join();

  mark_page_answered();  // a later answer changes nothing
  start = Clock::now();
  EXPECT_TRUE(wait_until_page_answered(60s));
  EXPECT_LT(Clock::now() - start, 1s);
}

}  // namespace
}  // namespace velmora
