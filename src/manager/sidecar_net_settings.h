#pragma once
// The network settings the outside tools (yt-dlp) are started with, kept for
// the whole process: the proxy link, the user agent and whether the proxy
// mode is `none`. The client rebuild publishes them; the media layer reads
// them each time it starts a tool. The proxy link may carry the proxy's
// login, so it must never reach a log or a command line.
//
// A proxy setting that can't be used is published as such, not as "no proxy":
// a tool would then go straight to the site or through the desktop's proxy,
// so every tool start fails with the proxy setting's sentence instead.
//
// One process-wide value behind a read-write lock; any thread.

#include <optional>
#include <string>

namespace velmora {

struct SidecarNetSettings {
  std::optional<std::string> proxy;       // none: no proxy of the settings' own
  std::optional<std::string> user_agent;  // none: the tool's own
  bool direct = false;                    // proxy mode `none`: no proxy at all
  bool proxy_unusable = false;            // the settings' proxy can't be used: start no tool
  friend bool operator==(const SidecarNetSettings&, const SidecarNetSettings&) = default;
};

SidecarNetSettings get_sidecar_net_settings();
void set_sidecar_net_settings(SidecarNetSettings settings);

}  // namespace velmora
