#pragma once
// The network settings the outside tools (yt-dlp) are started with, kept for
// the whole process: the proxy link, the user agent and whether the proxy
// mode is `none`. The client rebuild publishes them; the media layer reads
// them each time it starts a tool. The proxy link may carry the proxy's
// login, so it must never reach a log or a command line.
//
// One process-wide value behind a read-write lock; any thread.

#include <optional>
#include <string>

namespace velmora {

struct SidecarNetSettings {
  std::optional<std::string> proxy;       // none: no proxy of the settings' own
  std::optional<std::string> user_agent;  // none: the tool's own
  bool direct = false;                    // proxy mode `none`: no proxy at all
  friend bool operator==(const SidecarNetSettings&, const SidecarNetSettings&) = default;
};

SidecarNetSettings get_sidecar_net_settings();
void set_sidecar_net_settings(SidecarNetSettings settings);

}  // namespace velmora
