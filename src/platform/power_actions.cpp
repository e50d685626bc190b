/*
 * Each action is one call to logind that differs only in its method name, so the address, the
 * argument and the timeout live in one helper whose result goes back unchanged.
 */
#include "platform/power_actions.h"

#include <gio/gio.h>

#include <chrono>

#include "platform/dbus_call.h"

namespace velmora {
namespace {

constexpr std::chrono::seconds logind_timeout{10};

std::expected<void, std::string> call_logind(const char* method) {
  const DbusMethod call{DbusBus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                        "org.freedesktop.login1.Manager", method};
  // The one argument: interactive (may polkit ask for a password).
  return call_dbus_method(call, g_variant_new("(b)", FALSE), logind_timeout);
}

}  // namespace

std::expected<void, std::string> LogindPowerActions::suspend() {
  return call_logind("Suspend");
}

std::expected<void, std::string> LogindPowerActions::power_off() {
  return call_logind("PowerOff");
}

}  // namespace velmora
