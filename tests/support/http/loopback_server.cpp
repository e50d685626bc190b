/*
 * Runs helper servers as child processes for tests: one from a Python script and two proxies. The
 * script picks its port and reports it through a JSON file, while each proxy is handed a port
 * chosen beforehand and is then tried until it takes a connection. Both ways share one polling
 * loop, which throws when the child ends early or the time limit passes, so a finished constructor
 * means a server that is up. Recorded requests and state changes go through control paths on the
 * script server's own port.
 */
#include "support/http/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/json/parser.h"
#include "core/unicode.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

constexpr auto start_limit = 10s;

// Owns one TCP descriptor and closes it on every way out, exceptions included. Copying is deleted
// because two owners would close the same number twice.
class Socket {
 public:
  // SOCK_CLOEXEC keeps the descriptor out of programs started meanwhile.
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::runtime_error("can't open a socket");
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Each try takes a new socket, since one whose connect failed can't be relied on for another
// attempt.
bool accepts_connections(std::uint16_t port) {
  Socket s;
  sockaddr_in address = loopback(port);
  return ::connect(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// The body of a GET on the server's control path, over a plain socket so that the helper
// doesn't lean on the client under test.
std::string control_get(std::uint16_t port, std::string_view target) {
  Socket s;
  sockaddr_in address = loopback(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("can't reach the loopback server");
  }
  // "Connection: close" matters: the read loop below ends when the server closes the stream, not
  // at a content length.
  std::string request =
      "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the test
  // program.
  if (::send(s.fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    throw std::runtime_error("can't send to the loopback server");
  }
  std::string response;
  char buffer[16384];
  ssize_t got = 0;
  while ((got = ::recv(s.fd(), buffer, sizeof buffer, 0)) > 0)
    response.append(buffer, got);
  std::size_t body = response.find("\r\n\r\n");
  if (body == std::string::npos) throw std::runtime_error("no answer from the loopback server");
  return response.substr(body + 4);
}

Process start(std::filesystem::path program, std::vector<std::string> args) {
  Command command;
  command.program = std::move(program);
  command.args = std::move(args);
  auto process = Process::start(command);
  // The message below reads command.program because the parameter has been moved from.
  if (!process) {
    throw std::runtime_error("can't start " + command.program.string() + ": " +
                             process.error().message());
  }
  return std::move(*process);
}

// Readiness is tested first, so a server that comes up during the last pause still counts even if
// the limit has passed by then.
void wait_until(Process& process, const std::function<bool()>& ready, std::string_view what) {
  auto give_up = std::chrono::steady_clock::now() + start_limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) {
      throw std::runtime_error(std::string(what) + " didn't start in time");
    }
    // The present moment as deadline makes this a check for an ended child, not a wait.
    if (process.wait(std::chrono::steady_clock::now())) {
      throw std::runtime_error(std::string(what) + " ended at start");
    }
    std::this_thread::sleep_for(5ms);
  }
}

std::filesystem::path python() {
  // Debian's interpreter when present: it starts faster than a version manager's shim.
  std::filesystem::path system_python = "/usr/bin/python3";
  return std::filesystem::exists(system_python) ? system_python : "python3";
}

// A list of pairs keeps repeated headers and their order, which a map would lose.
std::vector<std::pair<std::string, std::string>> read_headers(const json::Value& list) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const json::Value& pair : list.as_array()) {
    headers.emplace_back(pair.as_array().at(0).as_string(), pair.as_array().at(1).as_string());
  }
  return headers;
}

}  // namespace

// Gives the first match only; later headers of the same name have to be read from `headers`.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (unicode::equals_ignore_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

LoopbackHttpServer::LoopbackHttpServer(std::optional<ServerCertificate> tls)
    : tls_(tls.has_value()) {
  std::vector<std::string> args;
  if (tls) {
    args = {"--tls-cert", tls->certificate.string(), "--tls-key", tls->key.string()};
  }
  port_ = start_script_server("loopback_server.py", std::move(args), dir_.path(), process_);
}

std::string LoopbackHttpServer::url(std::string_view target, std::string_view host) const {
  return (tls_ ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_) +
         std::string(target);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  auto parsed = json::parse(control_get(port_, "/_requests"));
  if (!parsed || !parsed->is_array()) throw std::runtime_error("unreadable request record");
  std::vector<RecordedRequest> requests;
  for (const json::Value& entry : parsed->as_array()) {
    // The braces fill RecordedRequest by position, so this order has to follow its field order.
    requests.push_back({entry.find("method")->as_string(), entry.find("target")->as_string(),
                        entry.find("host")->as_string(),
                        static_cast<std::uint16_t>(entry.find("peer_port")->as_number().u64()),
                        entry.find("tls")->as_bool(), read_headers(*entry.find("headers"))});
  }
  return requests;
}

void LoopbackHttpServer::reset() const {
  control_get(port_, "/_reset");
}

void LoopbackHttpServer::change() const {
  control_get(port_, "/_change");
}

// Each byte depends only on its absolute position, so a range can be checked without building the
// whole file. Offset 250 and length 3 give 250, 0, 1, or 6, 7, 8 for version 2. As 251 is odd,
// data misplaced by a power of two doesn't match.
std::string file_body(std::uint64_t offset, std::size_t length, int version) {
  std::string body(length, '\0');
  std::uint64_t shift = version == 2 ? 7 : 0;
  for (std::size_t i = 0; i < length; ++i) {
    body[i] = static_cast<char>((offset + i + shift) % 251);
  }
  return body;
}

TinyProxy::TinyProxy(std::string_view user, std::string_view password)
    : port_(unused_loopback_port()) {
  std::filesystem::path config = dir_.path() / "tinyproxy.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // tinyproxy reads it.
  std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 64\n"
                        << "Allow 127.0.0.1\nLogLevel Critical\n"
                        << "BasicAuth " << user << " " << password << "\n";
  // "-d" keeps tinyproxy in the foreground, so process_ is the server itself and its early end is
  // noticed.
  process_ = start("tinyproxy", {"-d", "-c", config.string()});
  wait_until(
      *process_, [&] { return accepts_connections(port_); }, "tinyproxy");
}

MicroSocks::MicroSocks(std::string_view user, std::string_view password)
    : port_(unused_loopback_port()) {
  process_ = start("microsocks", {"-i", "127.0.0.1", "-p", std::to_string(port_), "-u",
                                  std::string(user), "-P", std::string(password)});
  wait_until(
      *process_, [&] { return accepts_connections(port_); }, "microsocks");
}

// Fills `process` before waiting, so the caller already owns the child if the wait throws.
// `folder` must hold no earlier port.json, or the wait would end at once with an old port.
std::uint16_t start_script_server(std::string_view script, std::vector<std::string> args,
                                  const std::filesystem::path& folder,
                                  std::optional<Process>& process) {
  const std::filesystem::path port_file = folder / "port.json";
  args.insert(args.begin(), std::string(VELMORA_HTTP_SUPPORT_DIR "/") + std::string(script));
  args.push_back("--port-file");
  args.push_back(port_file.string());
  process = start(python(), std::move(args));
  wait_until(
      *process, [&] { return std::filesystem::exists(port_file); }, script);
  std::ifstream in(port_file);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = json::parse(text.str());
  if (!parsed || !parsed->is_object() || parsed->find("port") == nullptr) {
    throw std::runtime_error(std::string(script) + " wrote no port");
  }
  return static_cast<std::uint16_t>(parsed->find("port")->as_number().u64());
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket
// closes on return, which frees the port for the proxy to bind.
std::uint16_t unused_loopback_port() {
  Socket s;
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  return ntohs(address.sin_port);
}

}  // namespace velmora::test
