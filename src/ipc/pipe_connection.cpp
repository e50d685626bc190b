#include "ipc/pipe_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <optional>
#include <system_error>

#include "core/log.h"
#include "ipc/async_signal.h"
#include "ipc/pipe_server.h"
#include "ipc/reply_channel.h"
#include "ipc/request_handling.h"
#include "ipc/update_broadcast.h"
#include "ipc/watched_ids.h"

namespace velmora::ipc {
namespace {

namespace asio = boost::asio;

// What the connection's three coroutines share. Everything but the channel and the watched
// ids (which have locks of their own) is touched on the connection's strand only.
struct Connection {
  Connection(LocalSocket s, std::shared_ptr<PipeContext> c, TaskRuntime& r)
      : socket(std::move(s)),
        strand(socket.get_executor()),
        context(std::move(c)),
        runtime(r),
        writer_wake(AsyncSignal::create(strand)),
        writer_ended(AsyncSignal::create(strand)),
        relay_wake(AsyncSignal::create(strand)),
        replies(ReplyChannel::create([wake = writer_wake] { wake->notify(); })),
        watched(std::make_shared<WatchedIds>()) {}

  LocalSocket socket;
  Strand strand;
  std::shared_ptr<PipeContext> context;
  TaskRuntime& runtime;
  std::shared_ptr<AsyncSignal> writer_wake;
  std::shared_ptr<AsyncSignal> writer_ended;
  std::shared_ptr<AsyncSignal> relay_wake;
  std::shared_ptr<ReplyChannel> replies;
  std::shared_ptr<WatchedIds> watched;
  bool writer_done = false;
  bool relay_stopped = false;
};

// A writer that failed closes the connection: the reading loop sees its stream end.
void close_after_failed_write(Connection& c, const FrameError& error) {
  log_error(std::string(reply_not_written_prefix) + error.text);
  c.replies->close();
  boost::system::error_code ignored;
  c.socket.shutdown(LocalSocket::shutdown_receive, ignored);
}

asio::awaitable<void> write_replies(std::shared_ptr<Connection> c) {
  for (;;) {
    ReplyChannel::Next next = c->replies->take();
    if (std::holds_alternative<ReplyChannel::Drained>(next)) break;
    if (std::holds_alternative<ReplyChannel::Empty>(next)) {
      co_await c->writer_wake->wait();
      continue;
    }
    const std::string body = write_from_app(std::get<FromApp>(next));
    if (auto written = co_await async_write_frame(c->socket, body); !written) {
      close_after_failed_write(*c, written.error());
      break;
    }
  }
  c->writer_done = true;
  c->writer_ended->notify();
}

Status status_of(const DownloadInfo& info) {
  return Status{info.id, std::string(download_state_name(info.state)), info.progress};
}

asio::awaitable<void> relay_status(std::shared_ptr<Connection> c,
                                   std::shared_ptr<UpdateSubscription> updates,
                                   ReplySender replies) {
  updates->set_waker([wake = c->relay_wake] { wake->notify(); });
  while (!c->relay_stopped) {
    UpdateSubscription::Next next = updates->next();
    if (std::holds_alternative<UpdateSubscription::Closed>(next)) break;
    if (std::holds_alternative<UpdateSubscription::Empty>(next)) {
      co_await c->relay_wake->wait();
      continue;
    }
    const DownloadInfo& info = *std::get<std::shared_ptr<const DownloadInfo>>(next);
    if (!c->watched->contains(info.id)) continue;
    if (!replies.send(status_of(info))) break;
  }
}

// Runs one request as a blocking task; its reply goes through the channel.
void start_request(Connection& c, ToApp request) {
  try {
    c.runtime.spawn_blocking(
        [request = std::move(request), context = c.context, replies = ReplySender(c.replies),
         watched = c.watched] { handle_to_app(request, *context, replies, *watched); });
  } catch (const std::system_error& error) {
    log_error(std::string("pipe request dropped: ") + error.what());
  }
}

}  // namespace

asio::awaitable<void> serve_pipe_connection(LocalSocket socket,
                                            std::shared_ptr<PipeContext> context,
                                            TaskRuntime& runtime) {
  auto c = std::make_shared<Connection>(std::move(socket), std::move(context), runtime);
  std::optional<ReplySender> own_sender(std::in_place, c->replies);
  asio::co_spawn(c->strand, write_replies(c), asio::detached);
  // Subscribed before the first request is read, so no change of a download it starts is missed.
  std::shared_ptr<UpdateSubscription> updates = c->context->updates->subscribe();
  asio::co_spawn(c->strand, relay_status(c, std::move(updates), *own_sender), asio::detached);

  for (;;) {
    FrameRead frame = co_await async_read_frame(c->socket);
    if (!frame || !*frame) break;
    auto request = read_to_app(**frame);
    if (request) start_request(*c, std::move(*request));
  }

  c->relay_stopped = true;
  c->relay_wake->notify();
  own_sender.reset();
  while (!c->writer_done)
    co_await c->writer_ended->wait();
  boost::system::error_code ignored;
  c->socket.close(ignored);
}

}  // namespace velmora::ipc
