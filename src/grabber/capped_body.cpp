/*
 * Gathers a response chunk by chunk, giving up once the cap would be passed.
 */
#include "grabber/capped_body.h"

namespace velmora {

std::optional<std::string> read_capped_body(HttpResponse& response, std::uint64_t cap) {
  if (auto length = response.content_length(); length && *length > cap) return std::nullopt;
  std::string body;
  std::string chunk;
  while (true) {
    auto more = response.read_chunk(chunk);
    if (!more) return std::nullopt;
    if (!*more) return body;
    // The body never exceeds the cap, so this subtraction can't wrap, as a sum might.
    if (chunk.size() > cap - body.size()) {
      response.close();
      return std::nullopt;
    }
    body += chunk;
  }
}

}  // namespace velmora
