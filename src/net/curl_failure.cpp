#include "net/curl_failure.h"

#include <fmt/format.h>

#include "core/url.h"

namespace velmora::net_detail {
namespace {

bool is_connect_failure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

// A name the client could not resolve while a proxy was in use. libcurl reports a SOCKS
// proxy's own name as an unresolved host. A proxy that looks names up itself (http, socks5h)
// leaves the client no other name to resolve; one that does not (socks5) is at fault only when
// the name is its own.
bool is_proxy_name_failure(std::string_view words, const ProxyUse& proxy) {
  const auto address = Url::parse(proxy.address);
  if (!address) return true;
  if (address->scheme() != "socks5" && address->scheme() != "socks4") return true;
  return words.ends_with(": " + address->host());
}

// The proxy, not the server, is at fault: its name can't be resolved, it can't be reached,
// it refused the tunnel, or its SOCKS handshake failed. A connection failure while a proxy
// is in use is always the proxy's: the server is only reached through it.
bool is_proxy_failure(CURLcode code, std::string_view words, const ProxyUse& proxy) {
  if (proxy.failure_sentence.empty()) return false;
  if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_PROXY || code == CURLE_COULDNT_CONNECT) {
    return true;
  }
  if (code == CURLE_COULDNT_RESOLVE_HOST) return is_proxy_name_failure(words, proxy);
  return proxy.connect_status != 0 && (proxy.connect_status < 200 || proxy.connect_status > 299);
}

std::string_view plain_sentence(CURLcode code) {
  switch (code) {
    case CURLE_PARTIAL_FILE:
      return closed_early_message;
    case CURLE_GOT_NOTHING:
      return "The server closed the connection without answering.";
    case CURLE_SEND_ERROR:
      return "The connection was lost while sending the request.";
    case CURLE_RECV_ERROR:
      return "The connection was lost while receiving data.";
    case CURLE_WEIRD_SERVER_REPLY:
    // What libcurl reports for a response header line longer than it takes; the program's own
    // allocations throw instead.
    case CURLE_OUT_OF_MEMORY:
      return "The server's answer couldn't be read.";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "Only http:// and https:// links can be fetched.";
    case CURLE_URL_MALFORMAT:
      return "That isn't a valid web address.";
    default:
      return {};
  }
}

}  // namespace

NetError curl_failure(CURLcode code, std::string_view error_buffer, const ProxyUse& proxy) {
  std::string words(error_buffer.empty() ? curl_easy_strerror(code) : error_buffer);
  std::string detail = fmt::format("{} (curl error {})", words, static_cast<int>(code));
  if (is_proxy_failure(code, words, proxy)) {
    return {NetErrorKind::proxy, proxy.failure_sentence, std::move(detail)};
  }
  if (code == CURLE_OPERATION_TIMEDOUT) return {NetErrorKind::timeout, std::move(words), detail};
  if (is_connect_failure(code)) return {NetErrorKind::connect, std::move(words), detail};
  std::string_view sentence = plain_sentence(code);
  return {NetErrorKind::transfer, sentence.empty() ? std::move(words) : std::string(sentence),
          std::move(detail)};
}

}  // namespace velmora::net_detail
