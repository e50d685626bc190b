// The pipe's frame readers over any byte stream: the asynchronous one the program's pipe server
// and the second start use must cut the stream into exactly the frames, and end with exactly
// the error, that the blocking one finds; every body then goes through the request reader.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "ipc/wire/frame.h"
#include "ipc/wire/frame_stream.h"
#include "ipc/wire/to_app.h"

namespace asio = boost::asio;
namespace ipc = velmora::ipc;
using velmora::fuzz::require;

namespace {

// Reads until the stream ends or a read fails; the last entry is the end or the error.
std::vector<ipc::FrameRead> read_blocking(std::string_view stream) {
  const velmora::fuzz::MemoryFile file(stream);
  std::vector<ipc::FrameRead> frames;
  do {
    frames.push_back(ipc::read_frame(file.fd()));
  } while (frames.back() && *frames.back());
  return frames;
}

std::vector<ipc::FrameRead> read_async(std::string_view stream) {
  asio::io_context io;
  ipc::LocalSocket reader(io);
  ipc::LocalSocket writer(io);
  asio::local::connect_pair(reader, writer);
  std::vector<ipc::FrameRead> frames;

  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        boost::system::error_code ignored;
        co_await asio::async_write(writer, asio::buffer(stream.data(), stream.size()),
                                   asio::redirect_error(asio::use_awaitable, ignored));
        writer.shutdown(asio::socket_base::shutdown_send, ignored);
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        do {
          frames.push_back(co_await ipc::async_read_frame(reader));
        } while (frames.back() && *frames.back());
        // A reader that stopped early must not leave the writer waiting.
        reader.close();
      },
      asio::detached);
  io.run();
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view stream = velmora::fuzz::as_text(data, size);
  const auto blocking = read_blocking(stream);
  const auto async = read_async(stream);
  require(blocking == async, "both frame readers cut the stream alike");
  for (const ipc::FrameRead& frame : blocking) {
    if (frame && *frame) (void)ipc::read_to_app(**frame);
  }
  return 0;
}
