/*
 * Works out which speed limit holds at the current local minute and hands it, with the hourly cap,
 * to the shared limiters. apply_speed_limits reads the settings and the clock afresh on each call,
 * so it takes a repeated call to bring a profile's start or end into effect.
 */
#include "manager/speed_limits.h"

#include "engine/rate_limiter.h"
#include "manager/commit.h"
#include "manager/manager_parts.h"

namespace velmora {

bool speed_profile_in_force(const SpeedProfile& profile, int minute_of_day) {
  const int from = profile.from;
  const int to = profile.to;
  if (from <= to) return from <= minute_of_day && minute_of_day < to;
  // Over midnight one side is enough: from 1320 to 360, minute 1380 passes the first test and
  // minute 60 the second, while 720 fails both.
  return minute_of_day >= from || minute_of_day < to;
}

std::uint64_t speed_limit_in_force(const Speed& speed, int minute_of_day) {
  // Inside its window the profile replaces the plain limit even when its own is higher or 0.
  if (speed.profile && speed_profile_in_force(*speed.profile, minute_of_day)) {
    return speed.profile->limit_kbps;
  }
  return speed.limit_kbps;
}

void apply_speed_limits(Manager& manager) {
  const Settings settings = manager.snapshot_settings();
  const LocalTime now = manager.clock().local_time();
  const int minute = now.hour * 60 + now.minute;
  manager.global_limiter()->set_limit_rate(
      kbps_to_bytes_per_second(speed_limit_in_force(settings.speed, minute)));
  manager.hourly_limiter()->set_limit_rate(
      hourly_cap_to_bytes_per_second(settings.speed.hourly_cap_mb));
}

void set_download_speed_limit(Manager& manager, std::uint64_t id, std::uint64_t kbps) {
  auto downloads = ManagerParts::downloads(manager).lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return;
  DownloadEntry& entry = it->second;
  entry.info.speed_limit_kbps = kbps;
  // The running transfer shares this limiter, so the new rate acts at once.
  entry.limiter->set_limit_rate(kbps_to_bytes_per_second(kbps));
  commit_download(manager, entry);
}

}  // namespace velmora
