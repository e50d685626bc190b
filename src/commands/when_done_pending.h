#pragma once
// WhenDonePending: the when-done countdown that may still act, as the token that started it. A
// finished queue arms a countdown with a new token, replacing any earlier one; a countdown goes
// ahead at its end only when its token is still the pending one, so cancelling is clearing the
// token and a later finish silently withdraws an earlier countdown. Tokens come from one counter
// per state, starting at 1, so no two countdowns of a run share one. Nothing is stored. Any
// thread; the lock is held only for the test-and-set.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace velmora {

class WhenDonePending {
 public:
  static constexpr std::string_view app_state_name = "pending";

  // A new token, now the pending one.
  std::uint64_t arm() {
    std::lock_guard lock(mutex_);
    token_ = next_token_++;
    return *token_;
  }
  // No countdown may act any more.
  void clear() {
    std::lock_guard lock(mutex_);
    token_.reset();
  }
  // True, and the token cleared, when `token` is the pending one.
  bool take_if(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    if (token_ != token) return false;
    token_.reset();
    return true;
  }
  std::optional<std::uint64_t> pending() const {
    std::lock_guard lock(mutex_);
    return token_;
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_token_ = 1;
  std::optional<std::uint64_t> token_;
};

}  // namespace velmora
