#include "platform/item_revealer.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <chrono>

#include "core/log.h"
#include "core/unicode.h"
#include "platform/dbus_call.h"

namespace velmora {
namespace {

constexpr DbusMethod show_items{DbusBus::session, "org.freedesktop.FileManager1",
                                "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                "ShowItems"};
// Long enough for a file manager that the bus starts on demand.
constexpr std::chrono::seconds show_timeout{5};

}  // namespace

std::expected<void, std::string> FileManagerRevealer::show_item(const std::filesystem::path& file) {
  auto uri = file_uri(file);
  if (!uri) return std::unexpected(std::move(uri.error()));
  const gchar* uris[] = {uri->c_str(), nullptr};
  // The second argument is a start-up notification id; we have none to give.
  auto shown = call_dbus_method(show_items, g_variant_new("(^ass)", uris, ""), show_timeout);
  if (shown) return {};
  // The bus's words name its own services, which mean nothing to the user: the log keeps them,
  // and the user hears why the folder itself didn't open, the last thing tried.
  log_info(fmt::format("No file manager showed {}: {}", unicode::decode_utf8_lossy(file.native()),
                       shown.error()));
  return folder_opener_.open_path(file.parent_path());
}

}  // namespace velmora
