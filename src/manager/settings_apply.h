#pragma once
// apply_settings: the only way a new settings record becomes the live one.
// It cleans the record (clean_settings), swaps a copy into the Manager,
// calls the settings hook, stores it, sets the speed limiters and rebuilds the shared HTTP client,
// moves downloads whose queue no longer exists to `main` (committed, keeping
// their state and position) and pumps, so that a raised `maxConcurrent`
// starts waiting downloads at once. It returns the cleaned record and never
// fails: a lost store write leaves the settings live for this run only.
//
// The steps run one after the other, each lock held only for its own step
// (settings for the swap, store for the write, downloads for the queue
// moves), so a reader may briefly see the new settings with the old limiter
// rates or the old client. Any thread with no Manager lock held.

#include <memory>

#include "manager/manager.h"
#include "settings/settings.h"

namespace velmora {

Settings apply_settings(const std::shared_ptr<Manager>& manager, Settings settings);

}  // namespace velmora
