#pragma once
// Which redirects a client follows. The client follows redirects itself, hop by hop, and asks
// its policy at each one: a limit fails a chain that needs more redirects than it allows; a
// decision function sees the next address and every address requested so far in the chain
// (the first request's included) and either follows or stops, in which case the redirect
// answer itself becomes the response. A policy is copied into each client; a decision
// function may be called from any thread and must be safe for that.

#include <cstddef>
#include <functional>
#include <span>
#include <variant>

#include "core/url.h"

namespace velmora {

using RedirectDecision = std::function<bool(const Url& next, std::span<const Url> requested)>;

class RedirectPolicy {
 public:
  enum class Action { follow, stop, fail };

  static RedirectPolicy limit(std::size_t max_redirects) { return RedirectPolicy(max_redirects); }
  static RedirectPolicy custom(RedirectDecision decide) {
    return RedirectPolicy(std::move(decide));
  }

  // `requested` holds every address requested so far, so its size is the number of the
  // redirect being decided.
  Action decide(const Url& next, std::span<const Url> requested) const;

 private:
  explicit RedirectPolicy(std::size_t max) : rule_(max) {}
  explicit RedirectPolicy(RedirectDecision decide) : rule_(std::move(decide)) {}

  std::variant<std::size_t, RedirectDecision> rule_;
};

}  // namespace velmora
