#pragma once
// The loopback HTTP scenario server (loopback_server.py, whose header lists the scenarios)
// started as a child process for one test fixture and stopped with it. It listens on
// 127.0.0.1 and 127.0.0.2 with one port and records every request it gets, headers in their
// order, for the test to inspect; given a certificate, it serves TLS as well (https URLs).
// Also here: the byte pattern of its /file bodies and the
// Debian proxies (tinyproxy with a Basic login, microsocks with a user and password) on free
// loopback ports. Every constructor throws std::runtime_error when its server won't start;
// objects are for one test thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/process.h"
#include "support/temp_folder.h"

namespace velmora::test {

struct RecordedRequest {
  std::string method;
  std::string target;           // path and query as sent
  std::string host;             // the server address that took it: "127.0.0.1" or "127.0.0.2"
  std::uint16_t peer_port = 0;  // the client's port: one connection, one port
  bool tls = false;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
};

// The certificate (PEM) and its key that a TLS server presents.
struct ServerCertificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

class LoopbackHttpServer {
 public:
  // With a certificate, https URLs: TLS connections are served with it, plain ones still work.
  explicit LoopbackHttpServer(std::optional<ServerCertificate> tls = std::nullopt);

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with TLS) followed by `target` ("/file?size=10").
  std::string url(std::string_view target, std::string_view host = "127.0.0.1") const;

  std::vector<RecordedRequest> requests() const;
  // Forgets the recorded requests and the scenarios' counters, and undoes change().
  void reset() const;
  // From now on every /file is served as its changed copy (version 2).
  void change() const;

 private:
  test::TempFolder dir_;
  std::optional<Process> process_;
  std::uint16_t port_ = 0;
  bool tls_ = false;
};

// Bytes [offset, offset + length) of a /file body: byte i is i % 251, (i + 7) % 251 once the
// file has changed (version 2).
std::string file_body(std::uint64_t offset, std::size_t length, int version = 1);

// tinyproxy on 127.0.0.1, allowing only requests with this Basic login.
class TinyProxy {
 public:
  TinyProxy(std::string_view user, std::string_view password);
  std::uint16_t port() const { return port_; }

 private:
  test::TempFolder dir_;
  std::optional<Process> process_;
  std::uint16_t port_ = 0;
};

// microsocks on 127.0.0.1, allowing only this user and password.
class MicroSocks {
 public:
  MicroSocks(std::string_view user, std::string_view password);
  std::uint16_t port() const { return port_; }

 private:
  std::optional<Process> process_;
  std::uint16_t port_ = 0;
};

// A loopback port that nothing listens on (bound, read and released).
std::uint16_t unused_loopback_port();

// Starts `script` (a Python server of this folder) with `args` and "--port-file <folder>/port.json"
// and waits until it has written {"port": N} there; the child goes into `process`. Throws when it
// won't start.
std::uint16_t start_script_server(std::string_view script, std::vector<std::string> args,
                                  const std::filesystem::path& folder,
                                  std::optional<Process>& process);

}  // namespace velmora::test
