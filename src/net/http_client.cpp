#include "net/http_client.h"

#include <fmt/format.h>

#include <atomic>
#include <set>

#include "core/log.h"
#include "net/header_text.h"
#include "net/transfer.h"
#include "net/user_agent.h"

namespace velmora {
namespace net_detail {

// Where a client's requests go.
struct ProxyRoute {
  enum class Kind { system, direct, fixed, broken };
  explicit ProxyRoute(Kind k, std::string fixed_address = {})
      : kind(k), address(std::move(fixed_address)) {}

  Kind kind;
  std::string address;                     // fixed
  ProxyEnvironment environment;            // system
  std::set<std::string> broken_variables;  // system: variables whose value can't be used
};

struct ClientCore {
  ClientCore(std::string agent, ProxyRoute proxy_route, RedirectPolicy policy, std::string ca_file,
             HttpTimings times)
      : user_agent(std::move(agent)),
        route(std::move(proxy_route)),
        redirects(std::move(policy)),
        timings(times),
        lanes(std::make_shared<TransferLanes>(std::move(ca_file))) {}

  const std::string user_agent;
  const ProxyRoute route;
  const RedirectPolicy redirects;
  const HttpTimings timings;
  std::atomic<bool> proxy_failure_logged{false};
  // Shared with every transfer, which gives its lane back when it ends, even after the
  // client itself is gone.
  const std::shared_ptr<TransferLanes> lanes;
};

}  // namespace net_detail

namespace {

using net_detail::ClientCore;
using net_detail::HopRequest;
using net_detail::ProxyRoute;
using net_detail::Transfer;
using net_detail::TransferLanes;

constexpr std::string_view setting_failed =
    "Couldn't connect through the proxy server in the proxy setting.";

std::string variable_unusable(std::string_view variable) {
  return fmt::format("The system proxy in {} can't be used. Check the proxy setting.", variable);
}

std::string variable_failed(std::string_view variable) {
  return fmt::format("Couldn't connect through the system proxy in {}.", variable);
}

NetError request_error(std::string message) {
  return {NetErrorKind::request, std::move(message), "refused before sending"};
}

ProxyRoute broken_route(std::string_view why) {
  log_error(fmt::format("proxy setting: {}; requests fail until it is changed", why));
  return ProxyRoute(ProxyRoute::Kind::broken);
}

ProxyRoute route_for(const HttpClientOptions& options) {
  if (options.direct) return ProxyRoute(ProxyRoute::Kind::direct);
  if (proxy_setting_unusable(options)) {
    return broken_route(options.proxy ? "the proxy server's address can't be used"
                                      : "the proxy server's host or port is missing");
  }
  if (options.proxy) return ProxyRoute(ProxyRoute::Kind::fixed, *options.proxy);

  ProxyRoute route(ProxyRoute::Kind::system);
  route.environment =
      ProxyEnvironment::read(options.environment ? options.environment : process_environment());
  for (const EnvironmentProxy& proxy : route.environment.all()) {
    if (is_usable_proxy_address(proxy.address)) continue;
    log_error(
        fmt::format("proxy setting: the system proxy in {} can't be used; requests that "
                    "need it fail",
                    proxy.variable));
    route.broken_variables.insert(proxy.variable);
  }
  return route;
}

std::string user_agent_for(const std::optional<std::string>& wanted) {
  if (wanted && !wanted->empty() && is_usable_user_agent(*wanted)) return *wanted;
  return std::string(built_in_user_agent);
}

// Sets the proxy of one hop, or fails when the proxy that applies can't be used.
std::expected<void, NetError> choose_proxy(const ProxyRoute& route, const Url& url,
                                           HopRequest& hop) {
  switch (route.kind) {
    case ProxyRoute::Kind::direct:
      return {};
    case ProxyRoute::Kind::fixed:
      hop.proxy = route.address;
      hop.proxy_failure = setting_failed;
      return {};
    case ProxyRoute::Kind::broken:
      return std::unexpected(NetError{NetErrorKind::proxy,
                                      std::string(unusable_proxy_setting_message),
                                      "unusable proxy setting"});
    case ProxyRoute::Kind::system:
      break;
  }
  auto proxy = route.environment.proxy_for(url);
  if (!proxy) return {};
  if (route.broken_variables.contains(proxy->variable)) {
    return std::unexpected(
        NetError{NetErrorKind::proxy, variable_unusable(proxy->variable), "unusable system proxy"});
  }
  hop.proxy = proxy->address;
  hop.proxy_failure = variable_failed(proxy->variable);
  return {};
}

std::expected<void, NetError> check_request(const HttpRequest& request) {
  const Url& url = request.url;
  if (url.scheme() != "http" && url.scheme() != "https") {
    return std::unexpected(request_error("Only http:// and https:// links can be fetched."));
  }
  if (!is_http_token(request.method)) {
    return std::unexpected(request_error("The request method isn't valid."));
  }
  for (const Header& header : request.headers) {
    if (auto checked = check_request_header(header); !checked) {
      return std::unexpected(request_error(checked.error()));
    }
  }
  return {};
}

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a redirect answer sends to; none when it isn't a redirect the client can
// follow (no usable Location, or one that leaves http and https), so that the answer itself
// becomes the response.
std::optional<Url> redirect_target(std::uint16_t status, const HeaderList& headers,
                                   const Url& from) {
  if (!is_redirect(status)) return std::nullopt;
  auto location = headers.find("Location");
  if (!location) return std::nullopt;
  auto next = from.join(*location);
  if (!next || (next->scheme() != "http" && next->scheme() != "https")) return std::nullopt;
  return next->without_fragment();
}

// What the next hop sends: 303, and 301 or 302 after a POST, turn into a GET without body.
void change_method_for(std::uint16_t status, std::string& method, std::string& body,
                       HeaderList& headers) {
  bool to_get =
      (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
  if (!to_get) return;
  method = "GET";
  body.clear();
  headers.remove("Content-Type");
  headers.remove("Content-Length");
}

// Cookie and Authorization belong to the first request's scheme, host and port: a hop
// anywhere else goes without them.
HeaderList headers_for_hop(const HeaderList& headers, const Url& first, const Url& hop) {
  if (hop.same_origin(first)) return headers;
  HeaderList kept = headers;
  kept.remove("Cookie");
  kept.remove("Authorization");
  return kept;
}

// What a pooled connection is known by: the lane that last went to the same place is reused.
std::string connection_place(const Url& url, const std::string& proxy) {
  return fmt::format("{}://{}:{} {}", url.scheme(), url.host(), url.port().value_or(0), proxy);
}

void note_proxy_failure(ClientCore& core, const NetError& error) {
  if (error.kind != NetErrorKind::proxy || core.proxy_failure_logged.exchange(true)) return;
  log_error(fmt::format("proxy setting: {} ({})", error.message, error.detail));
}

}  // namespace

std::expected<Url, NetError> request_url(const Link& link) {
  if (!link.url()) return std::unexpected(request_error("That isn't a valid web address."));
  return *link.url();
}

bool is_usable_proxy_address(std::string_view address) {
  auto url = Url::parse(address);
  if (!url) return false;
  // libcurl speaks these proxy schemes; SOCKS4 is left out on purpose.
  const std::string& scheme = url->scheme();
  return scheme == "http" || scheme == "https" || scheme == "socks5" || scheme == "socks5h";
}

bool proxy_setting_unusable(const HttpClientOptions& options) {
  if (options.direct) return false;
  if (options.proxy) return !is_usable_proxy_address(*options.proxy);
  return options.proxy_required;
}

std::expected<HttpResponse, NetError> HttpClient::send(const HttpRequest& request) const {
  if (auto checked = check_request(request); !checked) return std::unexpected(checked.error());
  net_detail::WaitLimits limits{core_->timings.stall, std::nullopt, request.cancelled};
  if (request.timeout) limits.deadline = std::chrono::steady_clock::now() + *request.timeout;

  std::vector<Url> requested{request.url};
  std::string method = request.method;
  std::string body = request.body;
  HeaderList headers = request.headers;
  while (true) {
    if (request.cancelled && request.cancelled()) {
      return std::unexpected(
          NetError{NetErrorKind::cancelled, "The transfer was cancelled.", "cancelled"});
    }
    const Url& hop_url = requested.back();
    HopRequest hop{.method = method,
                   .url = hop_url.text(),
                   .headers = headers_for_hop(headers, requested.front(), hop_url),
                   .body = body,
                   .user_agent = core_->user_agent,
                   .proxy = {},
                   .proxy_failure = {},
                   .connect_timeout = core_->timings.connect,
                   .place = {}};
    if (auto chosen = choose_proxy(core_->route, hop_url, hop); !chosen) {
      return std::unexpected(chosen.error());
    }
    hop.place = connection_place(hop_url, hop.proxy);
    auto transfer = std::make_unique<Transfer>(core_->lanes, std::move(hop), limits);
    auto head = transfer->wait_head();
    if (!head) {
      note_proxy_failure(*core_, head.error());
      return std::unexpected(head.error());
    }
    HttpResponse response(std::move(transfer), hop_url, head->status, std::move(head->raw));
    auto next = redirect_target(response.status(), response.headers(), hop_url);
    if (!next) return response;
    switch (core_->redirects.decide(*next, requested)) {
      case RedirectPolicy::Action::stop:
        return response;
      case RedirectPolicy::Action::fail:
        return std::unexpected(NetError{
            NetErrorKind::redirect, "The server redirected too many times.", "too many redirects"});
      case RedirectPolicy::Action::follow:
        change_method_for(response.status(), method, body, headers);
        requested.push_back(std::move(*next));
        break;
    }
  }
}

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer, Url url, std::uint16_t status,
                           std::string raw_headers)
    : transfer_(std::move(transfer)),
      url_(std::move(url)),
      status_(status),
      headers_(parse_header_lines(raw_headers)),
      raw_headers_(std::move(raw_headers)) {}

HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  if (this != &other) {
    close();
    transfer_ = std::move(other.transfer_);
    url_ = std::move(other.url_);
    status_ = other.status_;
    headers_ = std::move(other.headers_);
    raw_headers_ = std::move(other.raw_headers_);
    closed_ = other.closed_;
  }
  return *this;
}

HttpResponse::~HttpResponse() {
  close();
}

void HttpResponse::close() {
  transfer_.reset();
  closed_ = true;
}

std::optional<std::uint64_t> HttpResponse::content_length() const {
  if (headers_.contains("Transfer-Encoding")) return std::nullopt;
  auto length = headers_.text("Content-Length");
  return length ? read_header_number(*length) : std::nullopt;
}

std::expected<bool, NetError> HttpResponse::read_chunk(std::string& chunk) {
  if (closed_ || !transfer_) {
    return std::unexpected(
        NetError{NetErrorKind::cancelled, "The transfer was cancelled.", "response closed"});
  }
  auto read = transfer_->read_chunk(chunk);
  if (!read) close();
  return read;
}

HttpClient build_http_client(HttpClientOptions options) {
  ProxyRoute route = route_for(options);
  return HttpClient(std::make_shared<ClientCore>(user_agent_for(options.user_agent),
                                                 std::move(route), std::move(options.redirects),
                                                 std::move(options.ca_file), options.timings));
}

HttpClient SharedHttpClient::get() const {
  std::lock_guard lock(mutex_);
  return client_;
}

void SharedHttpClient::replace(HttpClient client) {
  std::lock_guard lock(mutex_);
  std::swap(client_, client);
  // the old client is released outside the lock: its last copy closes its idle connections
}

}  // namespace velmora
