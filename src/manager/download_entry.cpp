#include "manager/download_entry.h"

namespace velmora {
namespace {

constexpr double download_burst_seconds = 0.25;

}  // namespace

std::shared_ptr<RateLimiter> make_download_limiter(std::uint64_t speed_limit_kbps,
                                                   const Clock& clock) {
  const std::uint64_t rate = kbps_to_bytes_per_second(speed_limit_kbps);
  const double full = static_cast<double>(rate) * download_burst_seconds;
  return std::make_shared<RateLimiter>(rate, full, download_burst_seconds, clock);
}

}  // namespace velmora
