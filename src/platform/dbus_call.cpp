/*
 * Makes one blocking D-Bus call through GIO and turns the outcome into success or an error text.
 */
#include "platform/dbus_call.h"

#include <gio/gio.h>

namespace velmora {

std::string take_error_text(GError*& error) {
  // Edits the message in place, so it must come before the copy, and the copy before the error is
  // freed.
  if (error != nullptr) g_dbus_error_strip_remote_error(error);
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

std::expected<void, std::string> call_dbus_method(const DbusMethod& method, GVariant* arguments,
                                                  std::chrono::milliseconds timeout) {
  GError* error = nullptr;
  // Sinking a floating tuple makes it owned here, so both ways out must release it once, even when
  // no bus is reached.
  if (arguments != nullptr) g_variant_ref_sink(arguments);
  GDBusConnection* connection = g_bus_get_sync(
      method.bus == DbusBus::system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &error);
  if (connection == nullptr) {
    if (arguments != nullptr) g_variant_unref(arguments);
    return std::unexpected(take_error_text(error));
  }
  // The null reply type accepts an answer of whatever type.
  GVariant* answer = g_dbus_connection_call_sync(
      connection, method.service, method.object, method.interface, method.method, arguments,
      nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()), nullptr, &error);
  if (arguments != nullptr) g_variant_unref(arguments);
  g_object_unref(connection);
  if (answer == nullptr) return std::unexpected(take_error_text(error));
  g_variant_unref(answer);
  return {};
}

}  // namespace velmora
