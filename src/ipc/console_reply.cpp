#include "ipc/console_reply.h"

#include <fmt/format.h>

namespace velmora::ipc {

ConsoleReply reply_console_text(const FromApp& reply) {
  if (const auto* started = std::get_if<Started>(&reply))
    return {fmt::format("Downloading: {}", started->title), 0};
  if (std::holds_alternative<Opened>(reply)) return {"Opened in Velmora.", 0};
  if (const auto* error = std::get_if<ErrorReply>(&reply))
    return {fmt::format("Velmora refused: {}", error->message), 1};
  return {"Velmora answered.", 0};
}

}  // namespace velmora::ipc
