/*
 * Builds a subscription from a user's request and one listing of the page. The quick tests on the
 * link come before the slow listing, and the record is built once the listing proves to have
 * items. Each refusal returns early with its message, so the append is the one step that stores
 * anything.
 */
#include "subscriptions/subscription_add.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/log.h"
#include "core/unicode.h"
#include "manager/probe_url.h"
#include "subscriptions/subscription_link.h"

namespace velmora {
namespace {

constexpr std::size_t max_title_chars = 200;

Subscription new_subscription(const SubscriptionRequest& request, std::string url,
                              const ProbeResult& listing, std::int64_t now_ms) {
  // A clock before 1970 gives 0; cast directly, a negative time would become a huge unsigned
  // number.
  const auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
  Subscription s;
  s.id = fmt::format("s{}", now);
  s.url = std::move(url);
  s.title = std::string(unicode::cut_chars(listing.title, max_title_chars));
  s.quality = request.quality;
  s.every_hours = is_check_interval(request.every_hours) ? request.every_hours : 6;
  s.folder = request.folder;
  s.queue = request.queue;
  s.enabled = true;
  s.last_check = now;
  const std::size_t kept = std::min(listing.entries.size(), max_seen_keys);
  s.seen.reserve(kept);
  // seen_key compares with s.url, so the link must already be in the record. Listing order is
  // kept.
  for (std::size_t i = 0; i < kept; ++i)
    s.seen.push_back(seen_key(listing.entries[i], s.url));
  return s;
}

}  // namespace

std::expected<SubscriptionView, std::string> subscription_add(SubscriptionState& state,
                                                              const SubscriptionRequest& request) {
  // Normalised before the tests, so that another spelling of a followed link can be recognised as
  // a duplicate.
  std::string url = normalize_subscription_link(request.url);
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return std::unexpected(std::string(subscription_link_message));
  if (state.follows(url)) return std::unexpected(std::string(already_following_message));

  Manager& manager = *state.manager();
  const std::string probe_id = fmt::format("sub-{}", manager.clock().now_unix_ms());
  auto listing = probe_link(manager, probe_id, url, std::nullopt, std::nullopt);
  if (!listing) return std::unexpected(std::move(listing.error()));
  if (listing->entries.empty()) return std::unexpected(std::string(not_a_list_message));

  auto added =
      state.append(new_subscription(request, url, *listing, manager.clock().now_unix_ms()));
  if (added) log_info(fmt::format("subscription added: {}", url));
  return added;
}

}  // namespace velmora
