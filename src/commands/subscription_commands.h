#pragma once
// The window's commands about followed channels and playlists (state `subs`,
// subscriptions/subscription_state.h). Replies are subscription views: every stored field but the
// seen keys, and `known`, their number.
//
//   subscriptions_list   the views in stored order                                        sync
//   subscription_add     `request` (SubscriptionRequest): lists the page once, stores the
//                        new subscription, emits "subscriptions-changed"; its view, or a
//                        CommandError `error` with the refusal                            task
//   subscription_update  `id`, `enabled`, `quality`, `everyHours`, `folder`: the changed
//                        view, or null for an unknown id; no event                        inline
//   subscription_remove  `id`: null, the list saved either way; no event                  sync
//   subscription_check   `id`: one check now (subscriptions/subscription_check.h), then
//                        "subscriptions-changed" whatever came of it; the number of
//                        downloads queued, or a CommandError `error` ("Not found" for an
//                        unknown id)                                                      task

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora::commands {

inline constexpr std::string_view subscriptions_changed_event = "subscriptions-changed";

void subscriptions_list(CommandHost& host, CommandCall& call);
void subscription_add(CommandHost& host, CommandCall& call);
void subscription_update(CommandHost& host, CommandCall& call);
void subscription_remove(CommandHost& host, CommandCall& call);
void subscription_check(CommandHost& host, CommandCall& call);

}  // namespace velmora::commands
