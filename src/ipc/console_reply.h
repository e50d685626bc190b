#pragma once
// What a second start prints for the running instance's answer, and the exit code it ends
// with; also the text the first start logs for its own command-line link. Every reply kind
// has a text; none holds a line break or another control character (the running instance's
// title and message are made valid UTF-8 and flattened as the program log flattens its lines).
// Pure; any thread.

#include <cstdint>
#include <string>

#include "ipc/wire/from_app.h"

namespace velmora::ipc {

struct ConsoleReply {
  std::string text;
  std::int32_t exit_code = 0;
  friend bool operator==(const ConsoleReply&, const ConsoleReply&) = default;
};

// started: "Downloading: <title>" (0); opened: "Opened in Velmora." (0); error: "Velmora
// refused: <message>" (1); any other reply: "Velmora answered." (0).
ConsoleReply reply_console_text(const FromApp& reply);

}  // namespace velmora::ipc
