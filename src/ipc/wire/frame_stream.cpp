#include "ipc/wire/frame_stream.h"

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace velmora::ipc {
namespace {

namespace asio = boost::asio;

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t first_body_room = 4096;

}  // namespace

FrameError frame_error_from(const boost::system::error_code& error) {
  if (error.category() == boost::system::system_category())
    return frame_system_error(error.value());
  return FrameError{FrameErrorKind::system, error.message()};
}

// The body grows with what arrives (at most doubling, from 4 KiB), so a peer that announces a
// large body and sends little of it holds little memory.
asio::awaitable<FrameRead> async_read_frame(LocalSocket& socket) {
  LengthWord word{};
  auto [head_error, head_size] = co_await asio::async_read(socket, asio::buffer(word), as_result);
  // The peer may go between frames or inside a length word: either is a clean end.
  if (head_error == asio::error::eof) co_return std::nullopt;
  if (head_error) co_return std::unexpected(frame_error_from(head_error));

  const std::uint32_t length = decode_length(word);
  if (length > MAX_FRAME) co_return std::unexpected(frame_too_large());
  std::string body;
  while (body.size() < length) {
    const std::size_t got = body.size();
    const std::size_t room = std::min<std::size_t>(length - got, std::max(first_body_room, got));
    body.resize(got + room);
    auto [error, n] =
        co_await socket.async_read_some(asio::buffer(body.data() + got, room), as_result);
    body.resize(got + n);
    if (error == asio::error::eof) co_return std::unexpected(frame_cut_short());
    if (error) co_return std::unexpected(frame_error_from(error));
  }
  co_return body;
}

asio::awaitable<FrameWrite> async_write_frame(LocalSocket& socket, std::string_view body) {
  if (body.size() > MAX_FRAME) co_return std::unexpected(frame_too_large());
  const LengthWord word = encode_length(static_cast<std::uint32_t>(body.size()));
  const std::array<asio::const_buffer, 2> parts = {asio::buffer(word),
                                                   asio::buffer(body.data(), body.size())};
  // Asio's socket writes pass MSG_NOSIGNAL, so a peer that went away is an error, not SIGPIPE.
  auto [error, written] = co_await asio::async_write(socket, parts, as_result);
  if (error) co_return std::unexpected(frame_error_from(error));
  co_return FrameWrite{};
}

}  // namespace velmora::ipc
