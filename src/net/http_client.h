#pragma once
// The HTTP client of the program's own requests, built on libcurl.
//
// An HttpClient is a cheap handle: copies share one connection pool and the options the
// client was built with, and any number of threads may send through one at once. `send`
// returns once the response head has arrived, after following redirects by the client's
// policy; the caller then pulls the body chunk by chunk or drops the response to stop after
// the head. Every wait (for a head, for the next chunk) ends after the stall time without
// data, at the request's own time limit, or soon after the request's cancellation check
// turns true; nothing blocks forever.
//
// The client has no thread of its own: a request's transfer (its TLS work included) moves
// on the thread that waits for its head or its next chunk, so requests sent from many
// threads use as many cores. Between two reads the data waits in the connection, and the
// server slows down rather than the client buffering.
//
// Per hop, Cookie and Authorization go only to the scheme, host and port of the first
// request. Proxies are chosen per request: none (direct), the configured address, or the
// desktop's proxy variables. A proxy that was asked for but can't be used never turns into
// a direct connection: the build writes an error line to the program log and every request
// fails with a sentence that names the proxy setting.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/link.h"
#include "core/url.h"
#include "net/cancel_check.h"
#include "net/header_list.h"
#include "net/net_error.h"
#include "net/proxy_environment.h"
#include "net/redirect_policy.h"

namespace velmora {

namespace net_detail {
struct ClientCore;
class Transfer;
}  // namespace net_detail

struct HttpTimings {
  std::chrono::milliseconds connect{20'000};
  // The longest wait for a response head and for each next chunk of the body.
  std::chrono::milliseconds stall{30'000};
};

struct HttpClientOptions {
  // Absent, empty or holding a control character: the built-in user agent.
  std::optional<std::string> user_agent{};
  // The proxy of every request, plain and TLS ("http://user:pass@host:port", "socks5h://...").
  std::optional<std::string> proxy{};
  // No proxy at all, not even the desktop's.
  bool direct = false;
  // The settings name a proxy of their own: without a usable `proxy` requests fail rather
  // than go through the desktop's proxy or straight to the server.
  bool proxy_required = false;
  RedirectPolicy redirects = RedirectPolicy::limit(10);
  // PEM certificates that TLS servers are checked against in place of the system's store
  // (a test authority); empty: the system's store. Servers are always checked.
  std::string ca_file{};
  HttpTimings timings{};
  // Where the desktop's proxy variables are read; empty: the process environment.
  EnvironmentReader environment{};
};

// An address libcurl can use as a proxy: http, https, socks5 or socks5h.
bool is_usable_proxy_address(std::string_view address);

// The options name a proxy of the settings that can't be used (no host or port, or an address
// that is not a usable proxy), so every request fails with unusable_proxy_setting_message.
bool proxy_setting_unusable(const HttpClientOptions& options);

// The address a request to `link` goes to; fails as a request to a text that is no address
// does, with "That isn't a valid web address.".
std::expected<Url, NetError> request_url(const Link& link);

struct HttpRequest {
  std::string method = "GET";
  Url url;
  // Sent in this order after the client's own Host, User-Agent and Accept lines; a
  // User-Agent or Accept given here replaces the client's.
  HeaderList headers{};
  // Sent as the request body when not empty.
  std::string body{};
  // A limit on the whole request, from sending to the end of the body.
  std::optional<std::chrono::milliseconds> timeout{};
  CancelCheck cancelled{};
};

// One response whose head has arrived. Move-only; used by one thread at a time (not
// necessarily the one that sent it). Dropping it stops the transfer wherever it stands.
class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  std::uint16_t status() const { return status_; }
  // The address that answered, after redirects.
  const Url& url() const { return url_; }
  const HeaderList& headers() const { return headers_; }
  // The head's header lines exactly as they arrived (status line not included).
  std::string_view raw_headers() const { return raw_headers_; }
  // The body length the head states exactly: Content-Length without Transfer-Encoding.
  std::optional<std::uint64_t> content_length() const;

  // Replaces `chunk` with the next part of the body; false at its end. Fails with
  // `stalled` when nothing arrives within the stall time, `timeout` at the request's
  // limit, `cancelled`, or the transfer's own failure.
  std::expected<bool, NetError> read_chunk(std::string& chunk);

  // Stops the transfer now; later reads fail as cancelled.
  void close();

 private:
  friend class HttpClient;
  HttpResponse(std::unique_ptr<net_detail::Transfer> transfer, Url url, std::uint16_t status,
               std::string raw_headers);

  std::unique_ptr<net_detail::Transfer> transfer_;
  Url url_;
  std::uint16_t status_ = 0;
  HeaderList headers_;
  std::string raw_headers_;
  bool closed_ = false;
};

class HttpClient {
 public:
  // Follows redirects by the client's policy and returns the last response's head. Fails
  // before sending when the URL is not http or https, the method is not a token or a header
  // is refused (see check_request_header).
  std::expected<HttpResponse, NetError> send(const HttpRequest& request) const;

 private:
  friend HttpClient build_http_client(HttpClientOptions options);
  explicit HttpClient(std::shared_ptr<net_detail::ClientCore> core) : core_(std::move(core)) {}

  std::shared_ptr<net_detail::ClientCore> core_;
};

// Never fails: a user agent that can't be sent is replaced by the built-in one (the proxy
// and the redirect policy stay), and a proxy that can't be used makes every request fail.
HttpClient build_http_client(HttpClientOptions options);

// The handle the program's work takes its client from. A rebuild swaps the handle under the
// lock; work that took a copy before keeps the old client until it ends.
class SharedHttpClient {
 public:
  explicit SharedHttpClient(HttpClient client) : client_(std::move(client)) {}

  HttpClient get() const;
  void replace(HttpClient client);

 private:
  mutable std::mutex mutex_;
  HttpClient client_;
};

}  // namespace velmora
