#pragma once
// The speed settings as the rates of the two shared limiters: the global
// limit (the profile's when its time window holds the local minute, else the
// plain `limitKbps`) and the hourly cap, converted with saturating arithmetic
// so that a huge value never wraps to 0 (no limit). Setting a limiter to the
// rate it has already changes nothing, so calling this once a minute refills
// a bucket only when its rate really changes.
//
// Reads a settings snapshot and the clock's local time; the limiters take
// their rates through their own locks. Any thread.

#include <cstdint>

#include "manager/manager.h"
#include "settings/settings.h"

namespace velmora {

// The window runs from `from` up to `to` (exclusive); a `from` above `to`
// runs over midnight; equal ends make an empty window.
bool speed_profile_in_force(const SpeedProfile& profile, int minute_of_day);

// KB/s in force at `minute_of_day` (0 = no limit).
std::uint64_t speed_limit_in_force(const Speed& speed, int minute_of_day);

void apply_speed_limits(Manager& manager);

// A download's own limit in KB/s (0 = none), set on its record and on its
// limiter, which a running transfer shares, so the new rate acts at once.
// Under `downloads`, through the commit step; an unknown id: nothing.
void set_download_speed_limit(Manager& manager, std::uint64_t id, std::uint64_t kbps);

}  // namespace velmora
