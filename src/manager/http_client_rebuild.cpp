#include "manager/http_client_rebuild.h"

#include "manager/sidecar_net_settings.h"
#include "net/proxy_setting.h"

namespace velmora {

void rebuild_http_client(Manager& manager) {
  const Settings settings = manager.snapshot_settings();
  HttpClientOptions options = http_client_options(settings, manager.secret_reader());
  SidecarNetSettings tools{options.proxy, options.user_agent, options.direct};
  manager.replace_http_client(build_http_client(std::move(options)));
  set_sidecar_net_settings(std::move(tools));
}

}  // namespace velmora
