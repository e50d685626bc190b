#pragma once
// Reading a whole response body into memory, for answers the caller needs in one piece (a JSON
// record, a release archive). Blocks the calling thread while it reads; the response is used by
// that thread alone.

#include <expected>
#include <string>

#include "net/http_client.h"
#include "net/net_error.h"

namespace velmora {

// The body to its end, or the failure of the read that stopped it.
std::expected<std::string, NetError> read_response_body(HttpResponse& response);

}  // namespace velmora
