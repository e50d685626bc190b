#include "platform/link_opener.h"

#include <gio/gio.h>

#include <fmt/format.h>

namespace velmora {

std::expected<void, std::string> DesktopLinkOpener::open_address(std::string_view address) {
  GError* error = nullptr;
  std::string uri(address);
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string message = fmt::format("Couldn't open {}: {}", uri, error ? error->message : "unknown error");
  g_clear_error(&error);
  return std::unexpected(std::move(message));
}

}  // namespace velmora
