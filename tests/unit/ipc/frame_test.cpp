/*
 * Checks the framing used on the pipe, a 4-byte length word followed by the body, by putting bytes
 * on one end of a socket pair and reading at the other. Some tests send raw bytes through
 * SocketPair to build broken or cut-off frames, and others let write_frame and read_frame meet. A
 * read has three outcomes to tell apart: a body, a clean end without a value, and an error.
 */
#include "ipc/wire/frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

#include "core/unique_fd.h"

namespace velmora::ipc {
namespace {

// Two connected ends of a local stream socket.
struct SocketPair {
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) ADD_FAILURE();
    a.reset(fds[0]);
    b.reset(fds[1]);
  }
  void send(std::string_view bytes) const {
    // Expects one write to take everything, which holds for the few bytes sent here but would not
    // for a large body.
    ASSERT_EQ(::write(a.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything `b` can read now, without waiting.
  std::string pending_at_b() const {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(b.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      // With MSG_DONTWAIT an empty socket gives -1 and a closed peer gives 0, and both mean that
      // nothing more can be read now.
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  UniqueFd a, b;
};

std::string length_word(std::uint32_t n) {
  const LengthWord word = encode_length(n);
  return std::string(word.begin(), word.end());
}

TEST(Frame, LengthWordIsLittleEndian) {
  // The lowest byte goes first, so 0x0A0B0C0D travels as 0D 0C 0B 0A.
  EXPECT_EQ(length_word(0x0A0B0C0D), std::string("\x0D\x0C\x0B\x0A", 4));
  EXPECT_EQ(decode_length(encode_length(0x100000)), 0x100000u);
}

TEST(Frame, BodiesUpToTheLimitTravelWholeInBothDirections) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, MAX_FRAME}) {
    SCOPED_TRACE(size);
    SocketPair pair;
    const std::string body(size, 'x');
    // The writer runs beside the reader: a megabyte does not fit the socket's buffer.
    auto written = std::async(std::launch::async, [&] { return write_frame(pair.a.get(), body); });
    FrameRead read = read_frame(pair.b.get());
    ASSERT_TRUE(written.get().has_value());
    ASSERT_TRUE(read.has_value()) << read.error().text;
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, body);
  }
}

TEST(Frame, ALengthOverTheLimitFailsBeforeAnyBodyByteIsRead) {
  SocketPair pair;
  pair.send(length_word(MAX_FRAME + 1) + "body");
  FrameRead read = read_frame(pair.b.get());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), (FrameError{FrameErrorKind::invalid_data, "message too large"}));
  // The four body bytes are still in the socket, so the reader stopped right after the length
  // word.
  EXPECT_EQ(pair.pending_at_b(), "body");
}

TEST(Frame, AWriteOverTheLimitWritesNothing) {
  SocketPair pair;
  // No reader is running; the size has to be refused before the first byte, the length word
  // included, is sent.
  FrameWrite written = write_frame(pair.a.get(), std::string(MAX_FRAME + 1, 'x'));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), frame_too_large());
  EXPECT_EQ(pair.pending_at_b(), "");
}

TEST(Frame, AnEndInsideTheLengthWordIsACleanEndAndInsideTheBodyEarlyEof) {
  for (std::size_t head : {0, 1, 2, 3}) {
    SocketPair pair;
    // Sends the first 0 to 3 bytes of the word and then closes, so the length is never complete.
    pair.send(length_word(5).substr(0, head));
    pair.a.reset();
    FrameRead read = read_frame(pair.b.get());
    ASSERT_TRUE(read.has_value()) << head;
    EXPECT_FALSE(read->has_value()) << head;
  }
  SocketPair pair;
  // The word promises 5 bytes and only 3 follow, which is an error because a frame had already
  // begun.
  pair.send(length_word(5) + "abc");
  pair.a.reset();
  FrameRead read = read_frame(pair.b.get());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), (FrameError{FrameErrorKind::unexpected_end, "early eof"}));
}

TEST(Frame, FramesFollowOneAnotherAndAnEmptyBodyIsAFrame) {
  SocketPair pair;
  // The bytes are 00 00 00 00, then 02 00 00 00 and the two braces. The first read must take
  // exactly four bytes, or the second would start in the wrong place.
  pair.send(length_word(0) + length_word(2) + "{}");
  EXPECT_EQ(read_frame(pair.b.get()).value(), std::string());
  EXPECT_EQ(read_frame(pair.b.get()).value(), std::string("{}"));
}

TEST(Frame, WritingToAPeerThatWentAwayIsAnErrorNotASignal) {
  SocketPair pair;
  // With the peer closed, a plain write would raise SIGPIPE and by default end the test process,
  // so the failure has to come back as a value.
  pair.b.reset();
  FrameWrite written = write_frame(pair.a.get(), "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, FrameErrorKind::system);
  EXPECT_NE(written.error().text.find("os error"), std::string::npos);
}

TEST(Frame, DescriptorsThatAreNoSocketAreWrittenToo) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  // The six bytes fit the pipe's buffer, so no second thread is needed.
  ASSERT_TRUE(write_frame(write_end.get(), "[]").has_value());
  // Without this close the second read below would wait for more data instead of seeing the end.
  write_end.reset();
  EXPECT_EQ(read_frame(read_end.get()).value(), std::string("[]"));
  EXPECT_EQ(read_frame(read_end.get()).value(), std::nullopt);
}

}  // namespace
}  // namespace velmora::ipc
