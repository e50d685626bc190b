#pragma once
// Following a new channel or playlist. subscription_add spells the link one way
// (subscription_link.h), refuses what is not an http(s) link and what is followed already, lists
// the page once through the Manager's link probe and refuses a page without a list of items;
// then it remembers every item listed now as seen (the first 5000), so that only later items are
// queued, appends the subscription (enabled, checked now, counters 0) and saves the list, and
// logs "subscription added: " and the link. The page's title is kept to 200 characters; an
// interval that is not 1, 3, 6, 12 or 24 hours becomes 6. No lock is held across the listing,
// so the duplicate test is made again before the append. On any failure nothing is stored.
//
// Blocks its calling thread (a task command) for the listing; any thread.

#include <expected>
#include <string>
#include <string_view>

#include "subscriptions/subscription.h"
#include "subscriptions/subscription_state.h"

namespace velmora {

inline constexpr std::string_view subscription_link_message =
    "Paste a channel or playlist link (http or https).";
inline constexpr std::string_view not_a_list_message =
    "That link isn't a channel or playlist (it has no list of videos).";

// The new subscription's view, or one sentence for the user.
std::expected<SubscriptionView, std::string> subscription_add(SubscriptionState& state,
                                                              const SubscriptionRequest& request);

}  // namespace velmora
