// A stand-in for the report service on 127.0.0.1: it takes one request at a time, records its
// method, target, Content-Type and body, and answers with a fixed status and body, or, when
// `silent`, holds the connection without answering until the collector goes. A hook runs
// before each answer, on the collector's thread. Throws std::runtime_error when it can't listen.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/unicode.h"

namespace velmora::test {

struct CollectorAnswer {
  int status = 200;
  std::string body;
  bool silent = false;
};

struct CollectedRequest {
  std::string method;
  std::string target;
  std::string content_type;
  std::string body;
};

class ReportCollector {
 public:
  explicit ReportCollector(CollectorAnswer answer, std::function<void()> before_answer = {})
      : answer_(std::move(answer)), before_answer_(std::move(before_answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0) {
      throw std::runtime_error("the report collector can't listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ReportCollector(const ReportCollector&) = delete;
  ReportCollector& operator=(const ReportCollector&) = delete;
  ~ReportCollector() {
    (void)::write(stop_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  // With trailing slashes, which the sender removes.
  std::string base_address() const { return "http://127.0.0.1:" + std::to_string(port_) + "//"; }
  std::vector<CollectedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits for `fd` to be readable; false once the collector is stopping.
  bool wait_readable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    return ::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0;
  }

  void serve() {
    while (wait_readable(listener_)) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      handle(connection);
      ::close(connection);
    }
  }

  void handle(int connection) {
    std::string data;
    std::size_t head_end = std::string::npos;
    std::size_t body_size = 0;
    char buffer[16384];
    while (head_end == std::string::npos || data.size() < head_end + 4 + body_size) {
      if (!wait_readable(connection)) return;
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      data.append(buffer, static_cast<std::size_t>(got));
      if (head_end == std::string::npos &&
          (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        body_size = std::stoul(header(data.substr(0, head_end), "content-length").value_or("0"));
      }
    }
    const std::string head = data.substr(0, head_end);
    CollectedRequest request;
    request.method = head.substr(0, head.find(' '));
    request.target =
        head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);
    request.content_type = header(head, "content-type").value_or("");
    request.body = data.substr(head_end + 4, body_size);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
    }
    if (before_answer_) before_answer_();
    if (answer_.silent) {
      wait_readable(stop_[0]);
      return;
    }
    const std::string response = "HTTP/1.1 " + std::to_string(answer_.status) +
                                 " Answer\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(answer_.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + answer_.body;
    (void)::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
  }

  static std::optional<std::string> header(const std::string& head, std::string_view name) {
    std::size_t line = head.find("\r\n");
    while (line != std::string::npos) {
      const std::size_t start = line + 2;
      line = head.find("\r\n", start);
      const std::string text = head.substr(start, line == std::string::npos ? line : line - start);
      const std::size_t colon = text.find(':');
      if (colon != std::string::npos &&
          unicode::equals_ignore_ascii_case(text.substr(0, colon), name)) {
        return std::string(unicode::trim_white_space(std::string_view(text).substr(colon + 1)));
      }
    }
    return std::nullopt;
  }

  CollectorAnswer answer_;
  std::function<void()> before_answer_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<CollectedRequest> requests_;
};

// A loopback port that nothing listens on (bound, read and released).
inline std::uint16_t unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace velmora::test
