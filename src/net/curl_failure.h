#pragma once
// How a failed libcurl transfer becomes a NetError: the kind that describe_network_error
// sorts by, a plain sentence where one fits, and libcurl's own words kept for the log.
// A pure function.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "net/net_error.h"

namespace velmora::net_detail {

struct ProxyUse {
  // The sentence naming the proxy setting; empty when the transfer used no proxy.
  std::string failure_sentence;
  // The proxy's answer to CONNECT, 0 when there was none.
  long connect_status = 0;
  // The proxy's address ("socks5h://host:1080"); empty when the transfer used no proxy.
  std::string address;
};

NetError curl_failure(CURLcode code, std::string_view error_buffer, const ProxyUse& proxy);

}  // namespace velmora::net_detail
