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

using AcceptStrand = asio::strand<asio::io_context::executor_type>;

// The connections served at once, up to the cap, and the accept loop's wait for one to end. The
// accept loop runs on `strand`, where the wait is woken: a connection that ends at the cap posts
// the wake-up there, so it reaches a wait already begun or finds the count lowered before one.
class ConnectionSlots : public std::enable_shared_from_this<ConnectionSlots> {
 public:
  ConnectionSlots(AcceptStrand strand, std::size_t cap)
      : strand_(strand), cap_(cap), freed_(strand, asio::steady_timer::time_point::max()) {}

  // On the accept strand: returns once a slot is free.
  asio::awaitable<void> wait_for_free_slot() {
    while (open_.load() >= cap_) {
      freed_.expires_at(asio::steady_timer::time_point::max());
      co_await freed_.async_wait(asio::as_tuple(asio::use_awaitable));
    }
  }
  void take() { ++open_; }
  // Any thread: a connection ended.
  void give_back() {
    if (open_.fetch_sub(1) != cap_) return;
    asio::post(strand_, [self = shared_from_this()] { self->freed_.cancel(); });
  }

 private:
  const AcceptStrand strand_;
  const std::size_t cap_;
  std::atomic<std::size_t> open_{0};
  asio::steady_timer freed_;  // on strand_; cancelled to wake the wait
};

// Serves one connection and holds its slot while it lasts.
asio::awaitable<void> serve_counted(LocalSocket socket, std::shared_ptr<PipeContext> context,
                                    TaskRuntime& runtime, std::shared_ptr<ConnectionSlots> slots) {
  struct Slot {
    ConnectionSlots& slots;
    ~Slot() { slots.give_back(); }
  } held{*slots};
  co_await serve_pipe_connection(std::move(socket), std::move(context), runtime);
}

asio::awaitable<void> pause(asio::io_context& loop, std::chrono::milliseconds length) {
  asio::steady_timer timer(loop, length);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// The listener lives in this frame: when the loop ends, its socket file goes with it. Runs on
// `strand`.
asio::awaitable<void> accept_clients(LocalListener listener, std::shared_ptr<PipeContext> context,
                                     TaskRuntime& runtime, AcceptStrand strand) {
  asio::io_context& loop = runtime.event_loop();
  Acceptor acceptor(loop);
  boost::system::error_code error;
  acceptor.assign(asio::local::stream_protocol(), listener.take_socket().release(), error);
  if (error) {
    log_unavailable(frame_error_from(error).text);
    co_return;
  }
  auto slots = std::make_shared<ConnectionSlots>(strand, connection_cap());
  for (;;) {
    // At the cap, clients wait in the listening socket's backlog until a connection ends.
    co_await slots->wait_for_free_slot();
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
    const auto connection_strand = socket.get_executor();
    slots->take();
    asio::co_spawn(connection_strand, serve_counted(std::move(socket), context, runtime, slots),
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
  const AcceptStrand strand = asio::make_strand(runtime.event_loop());
  asio::co_spawn(strand, accept_clients(std::move(*listener), std::move(context), runtime, strand),
                 asio::detached);
  return true;
}

}  // namespace velmora::ipc
