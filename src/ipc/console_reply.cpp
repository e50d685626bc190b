#include "ipc/console_reply.h"

#include <fmt/format.h>

#include "core/unicode.h"
#include "diagnostics/log_format.h"

namespace velmora::ipc {
namespace {

// A title or a message from the running instance (a server may have chosen it) as one line
// that cannot steer the terminal.
std::string console_text(std::string_view text) {
  std::string line = unicode::decode_utf8_lossy(text);
  flatten_control_characters(line);
  return line;
}

}  // namespace

ConsoleReply reply_console_text(const FromApp& reply) {
  if (const auto* started = std::get_if<Started>(&reply))
    return {fmt::format("Downloading: {}", console_text(started->title)), 0};
  if (std::holds_alternative<Opened>(reply)) return {"Opened in Velmora.", 0};
  if (const auto* error = std::get_if<ErrorReply>(&reply))
    return {fmt::format("Velmora refused: {}", console_text(error->message)), 1};
  return {"Velmora answered.", 0};
}

}  // namespace velmora::ipc
