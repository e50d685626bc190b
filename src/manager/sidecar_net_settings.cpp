/*
 * Keeps one value that readers copy out under a shared lock and a publisher replaces whole under
 * an exclusive one, so no reader sees half of an update.
 */
#include "manager/sidecar_net_settings.h"

#include <mutex>
#include <shared_mutex>

namespace velmora {
namespace {

struct Published {
  std::shared_mutex mutex;
  SidecarNetSettings settings;
};

Published& published() {
  // Built on first use, which the language makes thread-safe.
  static Published value;
  return value;
}

}  // namespace

SidecarNetSettings get_sidecar_net_settings() {
  Published& value = published();
  std::shared_lock lock(value.mutex);
  return value.settings;
}

void set_sidecar_net_settings(SidecarNetSettings settings) {
  Published& value = published();
  std::unique_lock lock(value.mutex);
  value.settings = std::move(settings);
}

}  // namespace velmora
