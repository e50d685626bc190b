/*
 * Keeps the budget as a balance that may fall below zero. A take refills it for the time passed,
 * subtracts the chunk and turns the missing bytes into a wait. The caller does the sleeping, and
 * the next take credits that time. Balance and refill time change together under the mutex; the
 * rate is atomic and read without it.
 */
#include "engine/rate_limiter.h"

#include <algorithm>
#include <limits>

namespace velmora {

RateLimiter::RateLimiter(std::uint64_t rate, double tokens, double burst, const Clock& clock)
    : clock_(clock),
      burst_(burst),
      rate_(rate),
      tokens_(tokens),
      last_refill_(clock.now_monotonic()) {}

RateLimiter::Wait RateLimiter::take_limiter_tokens(std::uint64_t bytes) {
  const std::uint64_t rate = rate_.load(std::memory_order_relaxed);
  if (rate == 0) return Wait::zero();
  const auto rate_f = static_cast<double>(rate);

  std::lock_guard lock(mutex_);
  const auto now = clock_.now_monotonic();
  // A clock that reads earlier than the last refill counts as no time.
  const double elapsed =
      now > last_refill_ ? std::chrono::duration<double>(now - last_refill_).count() : 0.0;
  last_refill_ = now;
  // The cap comes before the charge, so a large chunk can run up debt: at rate 1000 and burst 2, a
  // full bucket of 2000 charged 5000 ends at -3000, a wait of 3 s.
  tokens_ = std::min(tokens_ + elapsed * rate_f, burst_ * rate_f) - static_cast<double>(bytes);
  if (tokens_ >= 0) return Wait::zero();
  return std::chrono::duration_cast<Wait>(std::chrono::duration<double>(-tokens_ / rate_f));
}

void RateLimiter::set_limit_rate(std::uint64_t rate) {
  if (rate_.exchange(rate) == rate) return;
  const auto now = clock_.now_monotonic();
  std::lock_guard lock(mutex_);
  tokens_ = static_cast<double>(rate) * burst_;
  last_refill_ = now;
}

double RateLimiter::tokens() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

RateLimiter::Wait take_from_all(std::span<const std::shared_ptr<RateLimiter>> limiters,
                                std::uint64_t bytes) {
  RateLimiter::Wait longest = RateLimiter::Wait::zero();
  // Every bucket is charged, whatever wait was found before it; one sleep of the longest wait
  // refills the others too.
  for (const auto& limiter : limiters)
    longest = std::max(longest, limiter->take_limiter_tokens(bytes));
  return longest;
}

std::uint64_t kbps_to_bytes_per_second(std::uint64_t kbps) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Compared before shifting, since the shift would silently drop high bits.
  return kbps > (max >> 10) ? max : kbps << 10;
}

std::uint64_t hourly_cap_to_bytes_per_second(std::uint64_t megabytes) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t bytes = megabytes > (max >> 20) ? max : megabytes << 20;
  return bytes / 3600;
}

}  // namespace velmora
