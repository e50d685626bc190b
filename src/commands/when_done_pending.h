#pragma once
// WhenDonePending: the when-done countdown in progress, if any, as the token that started it. A
// countdown goes ahead only while its token is still the pending one, so cancelling is clearing
// the token. Any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace velmora {

class WhenDonePending {
 public:
  static constexpr std::string_view app_state_name = "pending";

  void set(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    token_ = token;
  }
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

 private:
  std::mutex mutex_;
  std::optional<std::uint64_t> token_;
};

}  // namespace velmora
