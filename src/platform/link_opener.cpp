/*
 * Hands addresses and files to GIO, which picks the handler. A path first becomes a file URI, so
 * both kinds end in the same launch call; a failure at either step returns a sentence that names
 * what was to be opened.
 */
#include "platform/link_opener.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include "core/unicode.h"
#include "platform/dbus_call.h"

namespace velmora {
namespace {

std::string shown_path(const std::filesystem::path& path) {
  return unicode::decode_utf8_lossy(path.native());
}

}  // namespace

std::expected<std::string, std::string> file_uri(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    return std::unexpected(
        fmt::format("Couldn't open {}: {}", shown_path(path), take_error_text(error)));
  }
  // GLib allocated `uri`, so it is copied and then released with g_free.
  std::string text(uri);
  g_free(uri);
  return text;
}

std::expected<void, std::string> DesktopLinkOpener::open_address(std::string_view address) {
  GError* error = nullptr;
  // The C call needs a terminating null, which a string_view doesn't promise.
  std::string uri(address);
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  return std::unexpected(fmt::format("Couldn't open {}: {}", uri, take_error_text(error)));
}

std::expected<void, std::string> DesktopLinkOpener::open_path(const std::filesystem::path& path) {
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(std::move(uri.error()));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri->c_str(), nullptr, &error)) return {};
  return std::unexpected(
      fmt::format("Couldn't open {}: {}", shown_path(path), take_error_text(error)));
}

}  // namespace velmora
