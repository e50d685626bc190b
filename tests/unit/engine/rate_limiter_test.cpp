#include "engine/rate_limiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace velmora {
namespace {

using std::chrono::milliseconds;

TEST(RateLimiter, UnlimitedNeverWaitsAndKeepsItsBalance) {
  ManualClock clock;
  RateLimiter limiter(0, 0, 0.25, clock);
  EXPECT_EQ(limiter.take_limiter_tokens(1 << 30), RateLimiter::Wait::zero());
  EXPECT_EQ(limiter.tokens(), 0.0);
}

TEST(RateLimiter, ChargesInFullAndReturnsTheDebtAsAWait) {
  ManualClock clock;
  RateLimiter limiter(100'000, 25'000, 0.25, clock);
  EXPECT_EQ(limiter.take_limiter_tokens(65'536), std::chrono::nanoseconds(405'360'000));
  EXPECT_DOUBLE_EQ(limiter.tokens(), -40'536);
  // Sleeping the wait brings the bucket back to about zero.
  clock.advance(milliseconds(406));
  EXPECT_EQ(limiter.take_limiter_tokens(0), RateLimiter::Wait::zero());
  EXPECT_NEAR(limiter.tokens(), 64, 1e-6);
}

TEST(RateLimiter, RefillStopsAtTheBurst) {
  ManualClock clock;
  RateLimiter download(100'000, 0, 0.25, clock);
  RateLimiter hourly(1000, 0, 3600, clock);
  clock.advance(milliseconds(10'000'000));
  download.take_limiter_tokens(0);
  hourly.take_limiter_tokens(0);
  EXPECT_DOUBLE_EQ(download.tokens(), 25'000);
  EXPECT_DOUBLE_EQ(hourly.tokens(), 3'600'000);
}

TEST(RateLimiter, SettingARate) {
  ManualClock clock;
  RateLimiter limiter(1000, 0, 0.25, clock);
  limiter.take_limiter_tokens(500);
  limiter.set_limit_rate(1000);  // the same rate: no refill
  EXPECT_DOUBLE_EQ(limiter.tokens(), -500);
  limiter.set_limit_rate(2000);  // a new rate: a full bucket at once
  EXPECT_DOUBLE_EQ(limiter.tokens(), 500);
  limiter.set_limit_rate(0);
  EXPECT_DOUBLE_EQ(limiter.tokens(), 0);
  limiter.set_limit_rate(4000);
  EXPECT_DOUBLE_EQ(limiter.tokens(), 1000);
}

TEST(RateLimiter, LongestWaitOfAListChargesEveryLimiter) {
  ManualClock clock;
  auto fast = std::make_shared<RateLimiter>(1000, 0, 0.25, clock);
  auto slow = std::make_shared<RateLimiter>(100, 0, 0.25, clock);
  auto open = std::make_shared<RateLimiter>(0, 0, 0.25, clock);
  std::vector<std::shared_ptr<RateLimiter>> all = {fast, slow, open};
  EXPECT_EQ(take_from_all(all, 100), std::chrono::seconds(1));
  EXPECT_DOUBLE_EQ(fast->tokens(), -100);
  EXPECT_DOUBLE_EQ(slow->tokens(), -100);
}

TEST(RateLimiter, UnitConversionsSaturate) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(kbps_to_bytes_per_second(200), 204'800u);
  EXPECT_EQ(kbps_to_bytes_per_second(max), max);
  EXPECT_EQ(kbps_to_bytes_per_second(std::uint64_t{1} << 54), max);
  EXPECT_EQ(hourly_cap_to_bytes_per_second(1), 291u);
  EXPECT_EQ(hourly_cap_to_bytes_per_second(max), max / 3600);
}

}  // namespace
}  // namespace velmora
