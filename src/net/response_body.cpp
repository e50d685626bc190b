/*
 * Gathers the chunks into one string; a failed read drops what was gathered and returns its error.
 */
#include "net/response_body.h"

namespace velmora {

std::expected<std::string, NetError> read_response_body(HttpResponse& response) {
  std::string body;
  std::string chunk;
  while (true) {
    auto more = response.read_chunk(chunk);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return body;
    body += chunk;
  }
}

}  // namespace velmora
