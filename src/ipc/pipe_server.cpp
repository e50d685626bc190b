#include "ipc/pipe_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>

#include "core/log.h"
#include "ipc/pipe_connection.h"

namespace velmora::ipc {
namespace {

namespace asio = boost::asio;
using Acceptor = asio::local::stream_protocol::acceptor;

void log_unavailable(std::string_view reason) {
  log_error(std::string(pipe_unavailable_prefix) + std::string(reason));
}

bool peer_may_connect(LocalSocket& socket) {
  auto uid = peer_uid(socket.native_handle());
  return uid && is_trusted_uid(*uid);
}

// A failure that passes once descriptors, memory or buffers are free again, or that only the
// one client suffered.
bool accept_may_succeed_later(const boost::system::error_code& error) {
  if (error.category() != boost::system::system_category()) return false;
  switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EINTR:
      return true;
    default:
      return false;
  }
}

// Half the process's descriptors: the rest stay for the window, the downloads and the log,
// which the system's libraries need to go on working.
std::size_t connection_cap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::size_t{1} << 20;
  return std::max<std::size_t>(min_connection_cap, limit.rlim_cur / 2);
}

// Serves one connection and counts it while it lasts.
asio::awaitable<void> serve_counted(LocalSocket socket, std::shared_ptr<PipeContext> context,
                                    TaskRuntime& runtime,
                                    std::shared_ptr<std::atomic<std::size_t>> open) {
  struct Count {
    std::atomic<std::size_t>& open;
    ~Count() { --open; }
  } counted{*open};
  co_await serve_pipe_connection(std::move(socket), std::move(context), runtime);
}

asio::awaitable<void> pause(asio::io_context& loop, std::chrono::milliseconds length) {
  asio::steady_timer timer(loop, length);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// The listener lives in this frame: when the loop ends, its socket file goes with it.
asio::awaitable<void> accept_clients(LocalListener listener, std::shared_ptr<PipeContext> context,
                                     TaskRuntime& runtime) {
  asio::io_context& loop = runtime.event_loop();
  Acceptor acceptor(loop);
  boost::system::error_code error;
  acceptor.assign(asio::local::stream_protocol(), listener.take_socket().release(), error);
  if (error) {
    log_unavailable(frame_error_from(error).text);
    co_return;
  }
  const std::size_t cap = connection_cap();
  auto open = std::make_shared<std::atomic<std::size_t>>(0);
  for (;;) {
    // At the cap, clients wait in the listening socket's backlog until a connection ends.
    while (*open >= cap)
      co_await pause(loop, connection_cap_pause);
    auto [failure, accepted] = co_await acceptor.async_accept(asio::make_strand(loop),
                                                              asio::as_tuple(asio::use_awaitable));
    if (failure && accept_may_succeed_later(failure)) {
      co_await pause(loop, accept_retry_pause);
      continue;
    }
    if (failure) {
      log_unavailable(frame_error_from(failure).text);
      co_return;
    }
    LocalSocket socket(std::move(accepted));
    // Another user's process is closed before it can send or read a byte.
    if (!peer_may_connect(socket)) continue;
    const auto strand = socket.get_executor();
    ++*open;
    asio::co_spawn(strand, serve_counted(std::move(socket), context, runtime, open),
                   asio::detached);
  }
}

}  // namespace

bool serve_pipe(TaskRuntime& runtime, std::shared_ptr<PipeContext> context,
                const LocalEndpoint& endpoint) {
  return serve_pipe(runtime, std::move(context), LocalListener::open(endpoint));
}

bool serve_pipe(TaskRuntime& runtime, std::shared_ptr<PipeContext> context,
                std::expected<LocalListener, std::string> listener) {
  if (!listener) {
    log_unavailable(listener.error());
    return false;
  }
  asio::co_spawn(runtime.event_loop(),
                 accept_clients(std::move(*listener), std::move(context), runtime), asio::detached);
  return true;
}

}  // namespace velmora::ipc
