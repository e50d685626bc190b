#pragma once
// Adding one probed link by a quality word ("best", "1080", "mp3", ...) rather than by a choice
// the user made: what a link list and a subscription check do for each of their items.
//
// The add takes the probe result the caller holds, never the cached copy: a caller that probes
// and adds one item after another would otherwise lose results that other probes (the window's,
// another list's) pushed out of the probe cache meanwhile.

#include <memory>
#include <string_view>

#include "manager/add_download.h"
#include "manager/manager.h"
#include "manager/probe_result.h"

namespace velmora {

// Adds the option that `quality` picks among the probe's choices, with the rest of `request`
// (its probe id, queue, number, subfolder) as given. True when a download was added; false when
// no option fits or the add was refused (the link is in the list already, ...).
bool add_by_quality(const std::shared_ptr<Manager>& manager, ProbeResult probe,
                    std::string_view quality, DownloadRequest request);

}  // namespace velmora
