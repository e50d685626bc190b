/*
 * Runs each request as one coroutine on the task runtime and hands its result back as a future.
 * The coroutine opens the socket, writes one frame and, except for `show`, reads frames until a
 * usable reply or the deadline. Expected failures become outcome kinds or false rather than
 * exceptions. The socket lives in the coroutine, so it closes when the coroutine ends.
 */
#include "ipc/pipe_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "ipc/wire/frame_stream.h"

namespace velmora::ipc {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

ClientOutcome outcome(ClientOutcome::Kind kind) {
  return ClientOutcome{kind, std::nullopt};
}

// The connected socket, or none when the endpoint cannot be opened.
asio::awaitable<std::optional<LocalSocket>> open_socket(const std::filesystem::path& path) {
  auto fd = connect_local_endpoint(path);
  if (!fd) co_return std::nullopt;
  LocalSocket socket(co_await asio::this_coro::executor);
  boost::system::error_code error;
  socket.assign(asio::local::stream_protocol(), fd->release(), error);
  if (error) co_return std::nullopt;
  co_return socket;
}

// Reads until a reply counts: a status followed by a started message gives the started one. A read
// that fails and a read without a frame both end the wait as no answer. The loop has no time limit
// of its own; exchange() supplies it.
asio::awaitable<ClientOutcome> await_answer(LocalSocket& socket) {
  for (;;) {
    FrameRead frame = co_await async_read_frame(socket);
    if (!frame || !*frame) co_return outcome(ClientOutcome::Kind::no_answer);
    auto reply = read_from_app(**frame);
    if (!reply || std::holds_alternative<Status>(*reply)) continue;
    co_return ClientOutcome{ClientOutcome::Kind::reply, std::move(*reply)};
  }
}

// Takes its arguments by value because the coroutine runs on after send_pipe_request has returned,
// when references to the caller's objects could dangle.
asio::awaitable<ClientOutcome> exchange(std::filesystem::path path, ToApp request,
                                        ClientTimings timings) {
  auto socket = co_await open_socket(path);
  if (!socket) co_return outcome(ClientOutcome::Kind::not_listening);
  const std::string body = write_to_app(request);
  if (!co_await async_write_frame(*socket, body)) co_return outcome(ClientOutcome::Kind::no_answer);

  asio::steady_timer deadline(co_await asio::this_coro::executor, timings.answer_wait);
  // Whichever side finishes first cancels the other, and both have ended before this line goes on,
  // so nothing still reads from the socket when it is closed. Index 0 is the answer, which can
  // itself be no_answer if the connection ended early; index 1 is the deadline.
  auto first = co_await (await_answer(*socket) || deadline.async_wait(asio::use_awaitable));
  if (first.index() == 1) co_return outcome(ClientOutcome::Kind::no_answer);
  co_return std::get<0>(std::move(first));
}

asio::awaitable<bool> show(std::filesystem::path path) {
  auto socket = co_await open_socket(path);
  if (!socket) co_return false;
  const std::string body = write_to_app(Show{0});
  co_return (co_await async_write_frame(*socket, body)).has_value();
}

}  // namespace

std::future<ClientOutcome> send_pipe_request(TaskRuntime& runtime,
                                             const std::filesystem::path& socket, ToApp request,
                                             ClientTimings timings) {
  // A strand: the wait and the read never run at the same moment.
  return asio::co_spawn(asio::make_strand(runtime.event_loop()),
                        exchange(socket, std::move(request), timings), asio::use_future);
}

ClientOutcome send_to_running_instance(TaskRuntime& runtime, const ToApp& request) {
  // get() blocks the calling thread until the exchange is over, so on the event loop's only thread
  // it would wait for itself.
  return send_pipe_request(runtime, default_local_endpoint().socket, request).get();
}

std::future<bool> notify_running_instance(TaskRuntime& runtime,
                                          const std::filesystem::path& socket) {
  return asio::co_spawn(asio::make_strand(runtime.event_loop()), show(socket), asio::use_future);
}

}  // namespace velmora::ipc
