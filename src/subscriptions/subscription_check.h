#pragma once
// One check of one subscription: list the followed page again, queue every item whose seen key
// is not known yet, remember the keys, and record the outcome in the subscription.
//
// check_subscription, in this order:
//   1. A check of this id under way already: 0 at once, nothing else happens.
//   2. A copy of the subscription; none: the error "Not found".
//   3. The listing, through the Manager's link probe (probe id "sub-" and the time); its
//      failure is the check's error.
//   4. The items whose seen key the copy does not hold, the last listed first. For each: a probe
//      of the item's own link (or of the page with the item's number, when the item has no link
//      of its own), the option the quality word picks, and an add into the subscription's queue
//      (and its subfolder named after the title, through the file-name rules, when `folder` is
//      on). The add takes the probe result the check holds, never a cached copy that other
//      probes may have pushed out meanwhile. A failed item probe is logged; no option or a
//      refused add (the link is in the list already) is silent and not counted. Whatever
//      happened, the item's key goes first in the stored seen keys (5000 kept) and the list is
//      saved, so the item is not tried again.
//   5. "subscription {url}: {n} new" is logged when items were queued; the stored record gets
//      the check time, and either the error or the count (lastFound, added to totalFound, error
//      cleared); the id leaves the running set.
// The check reads url, quality, queue, folder, title and the seen keys from its copy and writes
// only seen, lastCheck, lastFound, totalFound and error, so a concurrent update keeps its
// changes; a subscription removed meanwhile gets no more writes. A program on its way out stops
// between items (those left are not marked seen).
//
// Every wait of a check is bounded: the probes end yt-dlp after the media engine's run limit and
// the server's answers time out, so one hung listing never keeps other subscriptions waiting for
// longer than that. Blocks its calling thread; checks of different subscriptions may run at once.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "manager/manager.h"
#include "manager/probe_result.h"
#include "subscriptions/subscription_state.h"

namespace velmora {

inline constexpr std::string_view subscription_not_found = "Not found";

// How a check probes a link: the Manager's link probe, unless a test wraps it.
using SubscriptionProbe = std::function<std::expected<ProbeResult, std::string>(
    Manager& manager, const std::string& probe_id, std::string_view link,
    std::optional<std::uint32_t> item)>;

SubscriptionProbe link_probe();

// The number of downloads queued, or the error text.
std::expected<std::uint32_t, std::string> check_subscription(
    SubscriptionState& state, const std::string& id, const SubscriptionProbe& probe = link_probe());

}  // namespace velmora
