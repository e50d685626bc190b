#pragma once
// One method call on the session or the system bus, waited for: how the desktop stand-ins of
// this folder reach the services of the desktop (the file manager, logind). The call's
// arguments are a GVariant tuple, which the call takes over (a floating reference is sunk);
// the answer is dropped. A missing bus, a missing service, a refusal or a time-out is the
// error, as one sentence from the bus. Any thread; the connection to each bus is GIO's shared
// one.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

typedef struct _GVariant GVariant;
typedef struct _GError GError;

namespace velmora {

enum class DbusBus : std::uint8_t { session, system };

struct DbusMethod {
  DbusBus bus = DbusBus::session;
  const char* service = nullptr;
  const char* object = nullptr;
  const char* interface = nullptr;
  const char* method = nullptr;
};

std::expected<void, std::string> call_dbus_method(const DbusMethod& method, GVariant* arguments,
                                                  std::chrono::milliseconds timeout);

// The system's reason of a failed GIO call, freeing the error: a reason that came over the bus
// loses the bus's "GDBus.Error:name: " prefix in front of it.
std::string take_error_text(GError*& error);

}  // namespace velmora
