/*
 * Builds a download's own rate limiter, and counts running downloads by walking the whole map, so
 * there is no separate counter to keep in step.
 */
#include "manager/download_entry.h"

#include <algorithm>

namespace velmora {
namespace {

constexpr double download_burst_seconds = 0.25;

}  // namespace

std::shared_ptr<RateLimiter> make_download_limiter(std::uint64_t speed_limit_kbps,
                                                   const Clock& clock) {
  const std::uint64_t rate = kbps_to_bytes_per_second(speed_limit_kbps);
  // For 1000 KB/s the rate is 1,024,000 bytes per second and the bucket starts with 256,000 bytes.
  const double full = static_cast<double>(rate) * download_burst_seconds;
  return std::make_shared<RateLimiter>(rate, full, download_burst_seconds, clock);
}

std::uint64_t count_active(const DownloadMap& downloads) {
  return static_cast<std::uint64_t>(std::ranges::count_if(
      downloads, [](const auto& item) { return is_active(item.second.info.state); }));
}

}  // namespace velmora
