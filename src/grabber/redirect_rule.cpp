#include "grabber/redirect_rule.h"

#include "grabber/address_rules.h"

namespace velmora {
namespace {

// Requests in one chain, the first included, before a redirect is no longer followed.
constexpr std::size_t max_requests_before_redirect = 4;

}  // namespace

bool grabber_follows_redirect(const Url& start, bool start_is_local, const Url& next,
                              std::span<const Url> requested) {
  return requested.size() <= max_requests_before_redirect &&
         (next.scheme() == "http" || next.scheme() == "https") && is_same_site(next, start) &&
         (start_is_local || !is_local_host(next));
}

RedirectPolicy grabber_redirect_policy(const Url& start, bool start_is_local) {
  return RedirectPolicy::custom(
      [start, start_is_local](const Url& next, std::span<const Url> requested) {
        return grabber_follows_redirect(start, start_is_local, next, requested);
      });
}

}  // namespace velmora
