#pragma once
// A plain blocking client of the pipe for tests: it connects as the program's clients do,
// writes requests or raw bytes, and reads replies with a generous deadline, so a server that
// stays silent fails the test instead of hanging it. For one test thread. Also the bytes of
// a frame and a socket's address, for tests that talk to sockets by hand.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/unique_fd.h"
#include "ipc/wire/frame.h"
#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"
#include "platform/local_endpoint.h"

namespace velmora::test {

// The bytes of one frame holding `body`.
inline std::string raw_frame(std::string_view body) {
  const ipc::LengthWord word = ipc::encode_length(static_cast<std::uint32_t>(body.size()));
  return std::string(word.begin(), word.end()) + std::string(body);
}

inline sockaddr_un unix_address(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket.native().copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

class PipeTestClient {
 public:
  explicit PipeTestClient(const std::filesystem::path& socket) {
    auto fd = connect_local_endpoint(socket);
    if (!fd) {
      ADD_FAILURE() << fd.error();
      return;
    }
    fd_ = std::move(*fd);
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
    const timeval wait{20, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }

  void send(const ipc::ToApp& request) const { send_frame(ipc::write_to_app(request)); }
  void send_frame(std::string_view body) const {
    EXPECT_TRUE(ipc::write_frame(fd_.get(), body).has_value());
  }
  void send_raw(std::string_view bytes) const {
    EXPECT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // No more requests; replies may still come.
  void end_requests() const { ::shutdown(fd_.get(), SHUT_WR); }
  void close() { fd_.reset(); }

  // The next reply; none when the server closed the connection. A frame that does not read
  // as a reply, or no frame within 20 s, fails the test.
  std::optional<ipc::FromApp> next() const {
    ipc::FrameRead frame = ipc::read_frame(fd_.get());
    if (!frame) {
      ADD_FAILURE() << "no reply: " << frame.error().text;
      return std::nullopt;
    }
    if (!*frame) return std::nullopt;
    auto reply = ipc::read_from_app(**frame);
    if (!reply) {
      ADD_FAILURE() << "not a reply: " << **frame;
      return std::nullopt;
    }
    return std::move(*reply);
  }

  // Whether the server closed the connection without another frame (a close with our bytes
  // still unread arrives as a reset).
  bool closed_without_reply() const {
    ipc::FrameRead frame = ipc::read_frame(fd_.get());
    if (frame) return !frame->has_value();
    return frame.error().text.starts_with(std::system_category().message(ECONNRESET));
  }

  // The next reply, which must be a `Reply`.
  template <class Reply>
  Reply next_as() const {
    auto reply = next();
    if (!reply || !std::holds_alternative<Reply>(*reply)) {
      ADD_FAILURE() << "unexpected: " << (reply ? ipc::write_from_app(*reply) : "end");
      return Reply{};
    }
    return std::get<Reply>(std::move(*reply));
  }

  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

}  // namespace velmora::test
