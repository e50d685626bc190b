#pragma once
// The subscriptions as an application state: commands know them as `subs`.

#include "commands/app_states.h"
#include "subscriptions/subscription_state.h"

namespace velmora {

template <>
inline constexpr std::string_view app_state_name<SubscriptionState> = "subs";

}  // namespace velmora
