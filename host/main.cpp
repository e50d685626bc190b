// velmora_host: the browser extension's native-messaging host. The browser starts it with the
// extension's frames on standard input; it relays them to the running Velmora (starting it when
// needed) or answers for it when it cannot be reached. Its arguments are ignored.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/run_host.h"

int main() {
  // A browser that went away is a failed write, which ends the host quietly.
  std::signal(SIGPIPE, SIG_IGN);
  auto ran = velmora::host::run_host(velmora::host::host_setup_for_browser());
  if (!ran) {
    std::fprintf(stderr, "runtime: %s\n", ran.error().c_str());
    std::_Exit(101);
  }
  // The relay may leave one direction blocked on the browser's stream: end without waiting for
  // it, and without running anything that direction might still touch.
  std::_Exit(EXIT_SUCCESS);
}
