/*
 * Judges one redirect against a fixed limit or a caller's function.
 */
#include "net/redirect_policy.h"

namespace velmora {

RedirectPolicy::Action RedirectPolicy::decide(const Url& next,
                                              std::span<const Url> requested) const {
  if (const auto* max = std::get_if<std::size_t>(&rule_)) {
    // With a limit of 10 the eleventh redirect fails.
    return requested.size() > *max ? Action::fail : Action::follow;
  }
  const auto& decide = std::get<RedirectDecision>(rule_);
  // An empty function stops.
  return decide && decide(next, requested) ? Action::follow : Action::stop;
}

}  // namespace velmora
