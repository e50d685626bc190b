#pragma once
// Which redirects the crawl's own HTTP client follows: at most four in a row, only to http or
// https addresses of the start page's site, and only to local or private hosts when the start
// page is on one itself. A redirect that is not followed hands its own answer back, which is
// not a page. The policy holds copies of its two inputs and may be called from any thread.

#include <span>

#include "core/url.h"
#include "net/redirect_policy.h"

namespace velmora {

// The decision alone: `requested` holds every address requested so far in the chain.
bool grabber_follows_redirect(const Url& start, bool start_is_local, const Url& next,
                              std::span<const Url> requested);

RedirectPolicy grabber_redirect_policy(const Url& start, bool start_is_local);

}  // namespace velmora
