/*
 * Runs the passes as a chain: a pass checks the due subscriptions in turn and asks for the next
 * pass only at its end, so passes can't overlap. Once the Manager is closing the chain simply
 * isn't continued.
 */
#include "app/subscription_poller.h"

#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

struct Poller : std::enable_shared_from_this<Poller> {
  std::shared_ptr<SubscriptionState> state;
  std::function<void()> changed;
  RunAfter run_after;
  SubscriptionPollTimings timings;
  SubscriptionProbe probe;

  bool closing() const { return state->manager()->closing(); }

  void pass() {
    // The list is taken once per pass; a subscription that falls due during it waits for the next.
    const std::vector<std::string> due = state->due_ids(state->manager()->clock().now_unix_ms());
    for (const std::string& id : due) {
      if (closing()) return;
      (void)check_subscription(*state, id, probe);
      changed();
    }
    schedule_pass(timings.pass_period);
  }

  void schedule_pass(std::chrono::milliseconds delay) {
    if (closing()) return;
    // The step owns the poller: nothing else keeps it alive after poll_subscriptions returns.
    run_after(delay, [self = shared_from_this()] { self->pass(); });
  }
};

}  // namespace

void poll_subscriptions(std::shared_ptr<SubscriptionState> state, std::function<void()> changed,
                        RunAfter run_after, SubscriptionPollTimings timings,
                        SubscriptionProbe probe) {
  auto poller = std::make_shared<Poller>();
  poller->state = std::move(state);
  poller->changed = std::move(changed);
  poller->run_after = std::move(run_after);
  poller->timings = timings;
  poller->probe = std::move(probe);
  poller->schedule_pass(timings.first_pass_wait);
}

}  // namespace velmora
