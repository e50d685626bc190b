#pragma once
// A small web site on 127.0.0.1 and 127.0.0.2 (one port) for the crawl tests: site_server.py
// started as a child process with the routes given, stopped with the object. It records the
// address and target of every request. The constructor throws std::runtime_error when the
// server won't start; objects are for one test thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"
#include "support/temp_folder.h"

namespace velmora::test {

// One answer of the site; "{port}" in `body` and `location` becomes the server's port.
struct SiteRoute {
  std::string path;                   // path and query, as requested
  std::optional<std::string> host{};  // only on this address ("127.0.0.2")
  int status = 200;
  std::optional<std::string> type = "text/html";  // none: no Content-Type
  std::string body{};
  std::optional<std::size_t> size{};  // a body of this many bytes instead
  bool chunked = false;
  std::optional<std::string> location{};
  double delay = 0;       // seconds before the answer
  double body_delay = 0;  // seconds between head and body
};

struct SiteRequest {
  std::string host;
  std::string target;

  bool operator==(const SiteRequest&) const = default;
};

class SiteServer {
 public:
  explicit SiteServer(const std::vector<SiteRoute>& routes);

  std::uint16_t port() const { return port_; }
  // "http://<host>:<port><target>".
  std::string url(std::string_view target, std::string_view host = "127.0.0.1") const;
  std::vector<SiteRequest> requests() const;

 private:
  TempFolder dir_;
  std::optional<Process> process_;
  std::uint16_t port_ = 0;
};

}  // namespace velmora::test
