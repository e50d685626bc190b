#pragma once
// Reads a response body only while it stays within a cap, so that a huge or endless answer
// costs the crawl at most the cap in memory. A body whose announced length is above the cap
// is refused before a byte is read; otherwise reading stops as soon as the next chunk would
// pass the cap. Blocks the calling thread while it reads; the response is used by that
// thread alone.

#include <cstdint>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace velmora {

// The whole body when it holds at most `cap` bytes; none when it is larger or a read fails.
std::optional<std::string> read_capped_body(HttpResponse& response, std::uint64_t cap);

}  // namespace velmora
