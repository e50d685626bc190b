// The page's first answer, waited for by the start's own checks: a wait without it ends at its
// limit, an answer given while someone waits ends the wait at once, and later waits don't wait;
// the program's exit ends every wait without an answer. The latch is process-wide and changes
// once: each test walks it through one change (ctest runs each test in a process of its own).

#include "shell/page_answered.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

TEST(PageAnsweredTest, TheExitEndsEveryWaitWithoutAnAnswer) {
  if (wait_until_page_answered(0ms)) GTEST_SKIP() << "an earlier test in this process answered";
  std::thread exit([] {
    std::this_thread::sleep_for(50ms);
    stop_waiting_for_page();
  });
  auto start = Clock::now();
  EXPECT_FALSE(wait_until_page_answered(60s));
  EXPECT_LT(Clock::now() - start, 30s);
  exit.join();

  start = Clock::now();
  EXPECT_FALSE(wait_until_page_answered(60s));
  EXPECT_LT(Clock::now() - start, 1s);
}

}  // namespace
}  // namespace velmora
