/*
 * Turns one settings snapshot into the HTTP client's options and the tool settings derived from
 * them, then swaps in the client before publishing the tool settings.
 */
#include "manager/http_client_rebuild.h"

#include "manager/sidecar_net_settings.h"
#include "net/proxy_setting.h"
#include "net/user_agent.h"

namespace velmora {

void rebuild_http_client(Manager& manager) {
  const Settings settings = manager.snapshot_settings();
  HttpClientOptions options = http_client_options(settings, manager.secret_reader());
  SidecarNetSettings tools{.proxy = options.proxy,
                           .user_agent = std::nullopt,
                           .direct = options.direct,
                           .proxy_unusable = proxy_setting_unusable(options)};
  if (options.user_agent && is_usable_user_agent(*options.user_agent)) {
    tools.user_agent = options.user_agent;
  }
  if (tools.proxy_unusable) tools.proxy.reset();
  // The options are moved away here, so `tools` has to be filled from them first.
  manager.replace_http_client(build_http_client(std::move(options)));
  set_sidecar_net_settings(std::move(tools));
}

}  // namespace velmora
