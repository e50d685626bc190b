#pragma once
// RateLimiter: a token bucket that turns a budget of bytes per second into
// waits. Each received chunk is charged in full, even past what the bucket
// holds; the debt comes back as the wait the caller should sleep before it
// reads on. A rate of 0 means no limit: a take then costs one atomic read and
// changes nothing. The bucket never holds more than rate x burst bytes.
//
// Shared by reference count between its owner (the Manager or a download)
// and every running transfer. take_limiter_tokens() and set_limit_rate() may be called from any
// thread; the lock is held only for the refill and the charge, never while
// anyone sleeps.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "core/clock.h"

namespace velmora {

class RateLimiter {
 public:
  using Wait = std::chrono::nanoseconds;

  // `tokens` is the starting balance in bytes, `burst` the bucket's size in
  // seconds of `rate`. `clock` must outlive the limiter.
  RateLimiter(std::uint64_t rate, double tokens, double burst, const Clock& clock = system_clock());

  // Charges `bytes` just received; returns how long to wait before going on.
  Wait take_limiter_tokens(std::uint64_t bytes);

  // A different rate fills the bucket at once (0 empties it); the same rate
  // again changes nothing.
  void set_limit_rate(std::uint64_t rate);

  std::uint64_t rate() const { return rate_.load(std::memory_order_relaxed); }
  double tokens() const;

 private:
  const Clock& clock_;
  const double burst_;
  std::atomic<std::uint64_t> rate_;
  mutable std::mutex mutex_;
  double tokens_;
  std::chrono::steady_clock::time_point last_refill_;
};

// Charges `bytes` to every limiter, in order, and returns the longest wait.
RateLimiter::Wait take_from_all(std::span<const std::shared_ptr<RateLimiter>> limiters,
                                std::uint64_t bytes);

// Conversions of the user's units to bytes per second that saturate instead
// of wrapping, so that a huge limit never turns into 0 (no limit).
std::uint64_t kbps_to_bytes_per_second(std::uint64_t kbps);
// `megabytes` per hour as bytes per second (integer division).
std::uint64_t hourly_cap_to_bytes_per_second(std::uint64_t megabytes);

}  // namespace velmora
