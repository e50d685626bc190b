#pragma once
// The shared HTTP client rebuilt from the current settings: the user agent
// setting (the built-in one when blank), the proxy of the settings with the
// password from the secret store, and no proxy at all for mode `none`. The
// new client replaces the Manager's as a whole (work that took the old one
// keeps it until it ends), and the same proxy, user agent and mode are
// published for the outside tools: a proxy setting that can't be used as
// such (so that no tool starts), and a user agent only when it could stand
// in a header.
//
// Takes a settings snapshot, reads the secret with no lock held and holds
// the client's lock only for the swap. Any thread.

#include "manager/manager.h"

namespace velmora {

void rebuild_http_client(Manager& manager);

}  // namespace velmora
