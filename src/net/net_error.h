#pragma once
// A failed request of the HTTP client: what kind of failure it was and the one sentence the
// user may see. `describe_network_error` picks the sentence every caller shows: a proxy that
// can't be used names the proxy setting, any time-out reads as the server being too slow
// (a connect time-out too), any other failure to set up the connection as not being able
// to connect, and the rest keep their own words. Plain values; pure functions.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class NetErrorKind : std::uint8_t {
  timeout,    // the connect time-out or the request's own time limit ran out
  connect,    // no connection to the server: name lookup, TCP, TLS handshake, proxy tunnel
  proxy,      // the configured or system proxy can't be used, or failed the connection
  stalled,    // no response head, or no next chunk, within the stall time
  cancelled,  // the caller's cancellation check asked to stop
  request,    // the request was refused before sending: its URL, method or a header
  redirect,   // the redirect chain was longer than the limit
  transfer,   // any other failure while sending or receiving
};

struct NetError {
  NetErrorKind kind = NetErrorKind::transfer;
  // One sentence, or libcurl's own words when there is nothing plainer to say.
  std::string message;
  // libcurl's description of the failure, for the program log; may be empty.
  std::string detail;
};

inline constexpr std::string_view stalled_message = "The connection stalled.";
inline constexpr std::string_view closed_early_message = "The connection closed early.";
// Every request, and every start of an outside tool, while the proxy setting names a proxy
// that can't be used.
inline constexpr std::string_view unusable_proxy_setting_message =
    "The proxy server in the proxy setting can't be used. Check its host and port.";

std::string describe_network_error(const NetError& error);

}  // namespace velmora
