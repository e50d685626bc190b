/*
 * Runs one check of a followed page, from claiming its id to recording the result. The work is
 * done on a copy of the subscription, while results go back through state.change, looked up by id,
 * so slow probes do not hold up edits to the stored record. Each new item is probed, offered to
 * the queue and then remembered, one after another. A failed item does not fail the check; a
 * failed listing does.
 */
#include "subscriptions/subscription_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/log.h"
#include "manager/probe_url.h"
#include "media/quality_add.h"

namespace velmora {
namespace {

std::uint64_t now_ms(const Manager& manager) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(manager.clock().now_unix_ms(), 0));
}

// The listed items whose seen key the subscription does not hold, the last listed first.
std::vector<ProbeEntry> new_items(const ProbeResult& listing, const Subscription& subscription) {
  // A set, because each listed item is looked up among up to 5,000 keys.
  const std::unordered_set<std::string> seen(subscription.seen.begin(), subscription.seen.end());
  std::vector<ProbeEntry> items;
  for (const ProbeEntry& entry : listing.entries) {
    if (!seen.contains(seen_key(entry, subscription.url))) items.push_back(entry);
  }
  // Each key later goes to the front of the stored list, so for new items A, B, C, handling C
  // first and A last leaves A, B, C in front, the listing's own order.
  std::ranges::reverse(items);
  return items;
}

// Probes one item and adds the option its quality picks; true when a download was queued.
bool queue_item(const std::shared_ptr<Manager>& manager, const Subscription& subscription,
                const ProbeEntry& item, const SubscriptionProbe& probe) {
  // The item's number keeps the ids apart when two items are probed within the same millisecond.
  const std::string probe_id = fmt::format("sub-{}-{}", now_ms(*manager), item.index);
  // The same condition under which seen_key uses the link rather than the title.
  const bool own_link = !item.url.empty() && item.url != subscription.url;
  auto probed = own_link ? probe(*manager, probe_id, item.url, std::nullopt)
                         : probe(*manager, probe_id, subscription.url, item.index);
  if (!probed) {
    log_error(fmt::format("subscription item {} failed: {}", item.url, probed.error()));
    return false;
  }
  DownloadRequest request;
  request.probe_id = probe_id;
  request.queue = subscription.queue;
  if (subscription.folder) request.subfolder = subscription.title;
  return add_by_quality(manager, std::move(*probed), subscription.quality, std::move(request));
}

// Steps 3 to 6: the listing and its new items.
std::expected<std::uint32_t, std::string> list_and_queue(SubscriptionState& state,
                                                         const Subscription& subscription,
                                                         const SubscriptionProbe& probe) {
  const std::shared_ptr<Manager>& manager = state.manager();
  const std::string probe_id = fmt::format("sub-{}", now_ms(*manager));
  auto listing = probe(*manager, probe_id, subscription.url, std::nullopt);
  if (!listing) return std::unexpected(std::move(listing.error()));

  std::uint32_t queued = 0;
  for (const ProbeEntry& item : new_items(*listing, subscription)) {
    // Tested before the item is touched, so one that was not tried stays unknown and is found by a
    // later check.
    if (manager->closing()) break;
    if (queue_item(manager, subscription, item, probe)) ++queued;
    // Outside the test above, so the key is stored for failed items too. Saving after each item
    // keeps the progress if the check stops halfway.
    state.change(subscription.id, [&](Subscription& stored) {
      remember_seen_key(stored.seen, seen_key(item, subscription.url));
    });
  }
  if (queued > 0) log_info(fmt::format("subscription {}: {} new", subscription.url, queued));
  return queued;
}

void record_outcome(SubscriptionState& state, const std::string& id,
                    const std::expected<std::uint32_t, std::string>& outcome) {
  const std::uint64_t now = now_ms(*state.manager());
  state.change(id, [&](Subscription& stored) {
    stored.last_check = now;
    // A failure leaves both counts alone. With 3 last found and 10 in total, a check that queues 2
    // gives 2 and 12, and a failure after it keeps 2 and 12.
    if (!outcome) {
      stored.error = outcome.error();
      return;
    }
    stored.last_found = *outcome;
    stored.total_found += *outcome;
    stored.error.reset();
  });
}

// Leaves the running set however the check ends.
struct RunningCheck {
  SubscriptionState& state;
  // A reference, so the caller's id must outlive this guard.
  const std::string& id;
  ~RunningCheck() { state.end_check(id); }
};

}  // namespace

SubscriptionProbe link_probe() {
  return [](Manager& manager, const std::string& probe_id, std::string_view link,
            std::optional<std::uint32_t> item) {
    return probe_link(manager, probe_id, link, std::nullopt, item);
  };
}

std::expected<std::uint32_t, std::string> check_subscription(SubscriptionState& state,
                                                             const std::string& id,
                                                             const SubscriptionProbe& probe) {
  // A refused claim returns before the guard exists; otherwise its destructor would end the check
  // that is still running.
  if (!state.begin_check(id)) return 0;
  const RunningCheck running{state, id};
  std::optional<Subscription> subscription = state.find(id);
  if (!subscription) return std::unexpected(std::string(subscription_not_found));
  auto outcome = list_and_queue(state, *subscription, probe);
  // Recorded while the guard still holds the id, so a second check of it cannot start before the
  // outcome is stored.
  record_outcome(state, id, outcome);
  return outcome;
}

}  // namespace velmora
