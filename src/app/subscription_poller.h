#pragma once
// The subscription poller, for the life of the process: 180 seconds after start-up, and then
// 600 seconds after each pass has ended, a pass takes the time, collects the enabled
// subscriptions that are due (their last check at least `everyHours` back) and checks them one
// after another (subscriptions/subscription_check.h), calling `changed` after each check; the
// program's `changed` sends "subscriptions-changed" to the page. A pass with nothing due calls
// nothing. Checks never overlap here; a subscription removed meanwhile is the check's to report.
// Once the Manager is closing no further check starts and no pass is scheduled.
//
// Steps run through a RunAfter (run_after.h); the steps of the task never overlap.

#include <chrono>
#include <functional>
#include <memory>

#include "app/run_after.h"
#include "subscriptions/subscription_check.h"
#include "subscriptions/subscription_state.h"

namespace velmora {

struct SubscriptionPollTimings {
  std::chrono::milliseconds first_pass_wait{180'000};
  std::chrono::milliseconds pass_period{600'000};
};

void poll_subscriptions(std::shared_ptr<SubscriptionState> state, std::function<void()> changed,
                        RunAfter run_after, SubscriptionPollTimings timings = {},
                        SubscriptionProbe probe = link_probe());

}  // namespace velmora
