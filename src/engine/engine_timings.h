#pragma once
// EngineTimings: the HTTP engine's own waits. The defaults are the real values; tests shrink
// them so that a retry, a back-off or a progress tick takes milliseconds. The waits for a
// response head and for each next chunk are the client's stall time (HttpTimings), not these.
// Plain data.

#include <chrono>

namespace velmora {

struct EngineTimings {
  // After the n-th failed attempt in a row a segment waits retry_unit x 2^min(n, 6), at most
  // retry_cap: 1, 2, 4, 8, 16, 30, 30, 30 seconds.
  std::chrono::nanoseconds retry_unit = std::chrono::milliseconds(500);
  std::chrono::nanoseconds retry_cap = std::chrono::seconds(30);
  // How long one second of a server's Retry-After (and of the 2-second default) lasts.
  std::chrono::nanoseconds back_off_second = std::chrono::seconds(1);
  // The progress ticker's period and its speed window.
  std::chrono::nanoseconds tick = std::chrono::milliseconds(200);
  std::chrono::nanoseconds speed_window = std::chrono::seconds(3);
  // The youngest sample that a speed may be measured against.
  std::chrono::nanoseconds speed_min_age = std::chrono::milliseconds(300);
  // How often the ticker syncs the part file so that its report may be saved.
  std::chrono::nanoseconds durable_period = std::chrono::milliseconds(1500);
};

}  // namespace velmora
