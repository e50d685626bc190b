#include "ipc/pipe_connection.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <cerrno>
#include <optional>
#include <semaphore>
#include <system_error>

#include "core/log.h"
#include "ipc/async_signal.h"
#include "ipc/connection_limits.h"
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
        reader_wake(AsyncSignal::create(strand)),
        replies(ReplyChannel::create([wake = writer_wake] { wake->notify(); })),
        watched(std::make_shared<WatchedIds>()) {}

  LocalSocket socket;
  Strand strand;
  std::shared_ptr<PipeContext> context;
  TaskRuntime& runtime;
  std::shared_ptr<AsyncSignal> writer_wake;
  std::shared_ptr<AsyncSignal> writer_ended;
  std::shared_ptr<AsyncSignal> relay_wake;
  std::shared_ptr<AsyncSignal> reader_wake;
  std::shared_ptr<ReplyChannel> replies;
  std::shared_ptr<WatchedIds> watched;
  // Requests started and not yet answered; their tasks lower it from their own threads.
  std::shared_ptr<std::atomic<std::size_t>> in_flight =
      std::make_shared<std::atomic<std::size_t>>(0);
  // A frame over large_frame is being parsed; the connection reads no other meanwhile.
  std::shared_ptr<std::atomic<bool>> large_unparsed = std::make_shared<std::atomic<bool>>(false);
  bool writer_done = false;
  bool relay_stopped = false;
  bool reader_paused = false;
  bool relay_paused = false;

  bool replies_full() { return !writer_done && replies->queued() >= max_queued_replies; }
  bool reader_must_wait() {
    return *in_flight >= max_requests_in_flight || *large_unparsed || replies_full();
  }
};

// A peer that went away is its own business, not the program's fault.
bool peer_went_away(const FrameError& error) {
  return error.code == EPIPE || error.code == ECONNRESET;
}

// A writer that failed closes the connection: the reading loop sees its stream end.
void close_after_failed_write(Connection& c, const FrameError& error) {
  if (!peer_went_away(error)) log_error(std::string(reply_not_written_prefix) + error.text);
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
    // Room in the queue again: whoever waited for it reads or relays on.
    if (c->reader_paused) c->reader_wake->notify();
    if (c->relay_paused) c->relay_wake->notify();
  }
  c->writer_done = true;
  c->writer_ended->notify();
  c->reader_wake->notify();
  c->relay_wake->notify();
}

Status status_of(const DownloadInfo& info) {
  return Status{info.id, std::string(download_state_name(info.state)), info.progress};
}

asio::awaitable<void> relay_status(std::shared_ptr<Connection> c,
                                   std::shared_ptr<UpdateSubscription> updates,
                                   ReplySender replies) {
  updates->set_waker([wake = c->relay_wake] { wake->notify(); });
  while (!c->relay_stopped) {
    // A client that reads slowly gets its statuses as it reads; meanwhile the broadcast keeps
    // the newest changes.
    c->relay_paused = c->replies_full();
    if (c->relay_paused) {
      co_await c->relay_wake->wait();
      continue;
    }
    UpdateSubscription::Next next = updates->next();
    if (std::holds_alternative<UpdateSubscription::Closed>(next)) break;
    if (std::holds_alternative<UpdateSubscription::Empty>(next)) {
      co_await c->relay_wake->wait();
      continue;
    }
    const DownloadInfo& info = *std::get<std::shared_ptr<const DownloadInfo>>(next);
    if (!c->watched->relay(status_of(info), replies)) break;
  }
  c->relay_paused = false;
}

// Parsing a large frame takes many times its size in memory: process-wide, only a few are
// parsed at once.
std::counting_semaphore<large_frame_parses> large_parse_slots(large_frame_parses);

// `take_slot` false: parse at once, outside the process-wide limit (the event loop's answer to a
// request that got no thread must not wait for other threads' parses).
std::optional<ToApp> parse_frame(std::string& body, bool take_slot = true) {
  const bool large = take_slot && body.size() > large_frame;
  if (large) large_parse_slots.acquire();
  auto request = read_to_app(body);
  if (large) large_parse_slots.release();
  body.clear();
  body.shrink_to_fit();
  if (!request) return std::nullopt;
  return std::move(*request);
}

// Parses and answers one frame on a blocking task (a large frame's parse does not hold up the
// event loop); its reply goes through the channel. A request that gets no thread is answered
// with an error at once.
void start_request(Connection& c, std::string frame) {
  auto in_flight = c.in_flight;
  auto large_unparsed = c.large_unparsed;
  ++*in_flight;
  const bool large = frame.size() > large_frame;
  if (large) *large_unparsed = true;
  auto body = std::make_shared<std::string>(std::move(frame));
  try {
    c.runtime.spawn_blocking([body, context = c.context, replies = ReplySender(c.replies),
                              watched = c.watched, in_flight, large_unparsed, large,
                              wake = c.reader_wake] {
      {
        auto request = parse_frame(*body);
        if (large) {
          *large_unparsed = false;
          wake->notify();
        }
        if (request) handle_to_app(*request, *context, replies, *watched);
      }
      --*in_flight;
      wake->notify();
    });
  } catch (const std::system_error&) {
    --*in_flight;
    *large_unparsed = false;
    if (auto request = parse_frame(*body, false))
      ReplySender(c.replies).send(not_started_reply(request_id(*request)));
  } catch (...) {
    --*in_flight;
    *large_unparsed = false;
    throw;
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
    // At the limits the connection reads nothing more until its replies drain.
    while (c->reader_must_wait()) {
      c->reader_paused = true;
      co_await c->reader_wake->wait();
    }
    c->reader_paused = false;
    FrameRead frame = co_await async_read_frame(c->socket);
    if (!frame || !*frame) break;
    start_request(*c, std::move(**frame));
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
