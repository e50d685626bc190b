/*
 * Serves the page's files, calls and events over loopback HTTP, with all connection work on one io
 * thread. Each accepted connection becomes an HttpSession that reads a request, checks it, answers
 * and reads again; an upgrade passes its socket on to an EventSocket. A page call crosses to the
 * main thread and its reply is posted back to the io thread, while events are posted there from
 * the sink and queued per socket. State ties these together, and weak handles let late replies and
 * events find that the bridge is gone. start() listens, announce() publishes the address later,
 * and the destructor stops the thread.
 */
#include "shell/test_bridge.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <deque>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "core/guarded_task.h"
#include "core/json/parser.h"
#include "core/json/record_reader.h"
#include "core/json/writer.h"
#include "shell/assets/embedded_assets.h"
#include "shell/main_thread.h"
#include "shell/page_answered.h"

namespace velmora {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

constexpr std::string_view cookie_name = "velmora_test";
// A request with a longer body makes the read fail, which ends the connection without a reply.
constexpr std::size_t body_limit = 16 * 1024 * 1024;

// Gives 64 hex digits for 32 random bytes, or an empty string when the generator fails; start()
// then refuses to go on. The two-digit format keeps leading zeros, so byte 10 becomes "0a".
std::string random_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  std::string hex;
  for (unsigned char b : bytes)
    hex += fmt::format("{:02x}", b);
  return hex;
}

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both. Its
// running time doesn't depend on where the contents differ.
bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The value of `name` in a Cookie header ("a=1; velmora_test=abc").
std::string_view cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (pair.starts_with(' '))
      pair.remove_prefix(1);
    // The size test keeps the index in range, and the '=' test rejects longer names that merely
    // start with `name`. In "a=1; velmora_test=abc" the second pair loses its space, has '=' at
    // index 12 and yields "abc", a view into the header.
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

// {"local": {"weekday": 0-6, "hour": 0-23, "minute": 0-59}}.
std::optional<LocalTime> read_local_time(std::string_view body) {
  auto parsed = json::parse(body);
  const json::Value* local = parsed ? parsed->find("local") : nullptr;
  if (local == nullptr) return std::nullopt;
  LocalTime time{};
  json::RecordReader r("struct LocalTime");
  r.required("weekday", time.weekday).required("hour", time.hour).required("minute", time.minute);
  if (!r.read(*local)) return std::nullopt;
  // Values out of range are refused, not clamped: hour 24 or minute 60 gives nullopt, and the
  // clock stays as it was.
  if (time.weekday < 0 || time.weekday > 6 || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
      time.minute > 59) {
    return std::nullopt;
  }
  return time;
}

// Writes a neighbouring temporary file and renames it over the target, so whoever waits for the
// file never reads half an address.
std::expected<void, std::string> write_address_file(const std::filesystem::path& file,
                                                    std::string_view text) {
  std::filesystem::path temp = file;
  temp += ".tmp";
  // A newly created file is for its owner only, since the text holds the token. O_NOFOLLOW makes
  // the open fail if the temporary name is a symbolic link.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(fmt::format("Couldn't write {}", temp.string()));
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written || std::rename(temp.c_str(), file.c_str()) != 0) {
    return std::unexpected(fmt::format("Couldn't write {}", file.string()));
  }
  return {};
}

}  // namespace

class EventSocket;

// What the bridge and its connections share. One thread runs `io`, so its handlers never overlap
// and the socket list needs no lock.
struct TestBridge::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  // Keeps io.run() from returning when no operation is pending.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  PageCalls* calls = nullptr;
  TestClock* clock = nullptr;
  std::string token;
  unsigned short port = 0;
  std::string host;                                 // 127.0.0.1:PORT
  std::string origin;                               // http://127.0.0.1:PORT
  std::vector<std::weak_ptr<EventSocket>> sockets;  // io thread only
  // Handed to each session; weak, so the state doesn't keep itself alive.
  std::weak_ptr<State> self;
  std::thread thread;

  void accept_next();
};

// One page's event stream, used on the io thread only. Its pending read and write handlers own it,
// and the state's list holds it weakly, so it goes once the connection fails.
class EventSocket : public std::enable_shared_from_this<EventSocket> {
 public:
  explicit EventSocket(tcp::socket socket) : ws_(std::move(socket)) {}

  void accept(Request request, TestBridge::State& state) {
    ws_.text(true);
    ws_.async_accept(request, [self = shared_from_this(), &state](beast::error_code ec) {
      if (ec) return;
      // Joins the list only after the handshake, as no message can be written before it.
      state.sockets.push_back(self);
      self->read_until_closed();
    });
  }

  // A WebSocket stream allows one write at a time. Size 1 after the push means nothing was being
  // written; otherwise the running write's handler gets to this message, in order.
  void send(std::shared_ptr<const std::string> message) {
    queue_.push_back(std::move(message));
    if (queue_.size() == 1) write_next();
  }

  // Drops the TCP connection without a WebSocket closing handshake.
  void close() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  // What the page sends is thrown away. The read must stay pending all the same: it notices the
  // end of the connection, handles control frames and keeps this object alive.
  void read_until_closed() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->buffer_.clear();
      self->read_until_closed();
    });
  }

  void write_next() {
    ws_.async_write(asio::buffer(*queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) {
                        self->queue_.clear();
                        return;
                      }
                      // The front message is removed only now, because the write was reading its
                      // bytes from the queue.
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) self->write_next();
                    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> queue_;
};

namespace {

// One HTTP connection, handling one request at a time: the next read starts only after the reply
// is written. The handler of the pending operation keeps the session alive.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, TestBridge::State& state, std::weak_ptr<TestBridge::State> weak)
      : stream_(std::move(socket)), state_(state), weak_state_(std::move(weak)) {}

  void read() {
    // A parser serves a single message, so each request gets a new one and its limit is set anew.
    // `buffer_` stays, as it may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(body_limit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->close();
                       self->handle(self->parser_->release());
                     });
  }

 private:
  // Either the header or the cookie is enough. A missing one reads as empty and can't equal the
  // 64-digit token.
  bool token_ok(const Request& request) const {
    if (same_secret(request["X-Velmora-Token"], state_.token)) return true;
    return same_secret(cookie_value(request[http::field::cookie], cookie_name), state_.token);
  }

  bool origin_ok(const Request& request) const {
    return same_secret(request[http::field::origin], state_.origin);
  }

  // The order of the checks matters: the host comes first for every request, then the token link,
  // which must precede token_ok because the browser has no cookie yet. All later branches can
  // count on a valid token.
  void handle(Request request) {
    keep_alive_ = request.keep_alive();
    std::string_view target = request.target();
    if (request[http::field::host] != state_.host) return respond(403, "text/plain", "Forbidden");
    if (request.method() == http::verb::get && target.starts_with("/?token=")) {
      return welcome(target.substr(8));
    }
    if (!token_ok(request)) return respond(403, "text/plain", "Forbidden");
    if (websocket::is_upgrade(request)) {
      if (target != "/events" || !origin_ok(request))
        return respond(403, "text/plain", "Forbidden");
      // The socket leaves this session, which starts no further read and ends when this handler
      // returns.
      auto socket = std::make_shared<EventSocket>(stream_.release_socket());
      socket->accept(std::move(request), state_);
      return;
    }
    if (request.method() == http::verb::post && target.starts_with("/ipc/")) {
      if (!origin_ok(request)) return respond(403, "text/plain", "Forbidden");
      return call(request);
    }
    if (target == "/test/clock") return test_clock(request);
    if (request.method() == http::verb::get) return serve_asset(std::string(target));
    respond(405, "text/plain", "Method not allowed");
  }

  // Trades the token in the address for a cookie that page scripts can't read, then redirects to
  // the page, whose address no longer carries the token.
  void welcome(std::string_view token) {
    if (!same_secret(token, state_.token)) return respond(403, "text/plain", "Forbidden");
    Response response(http::status::found, 11);
    response.set(http::field::location, "/index.html");
    response.set(http::field::set_cookie, fmt::format("{}={}; HttpOnly; SameSite=Strict; Path=/",
                                                      cookie_name, state_.token));
    send(std::move(response));
  }

  void test_clock(const Request& request) {
    if (state_.clock == nullptr) return respond(404, "text/plain", "No test clock");
    if (request.method() == http::verb::post) {
      if (!origin_ok(request)) return respond(403, "text/plain", "Forbidden");
      auto local = read_local_time(request.body());
      if (!local)
        return respond(400, "text/plain",
                       "Expected {\"local\": {\"weekday\", \"hour\", \"minute\"}}");
      state_.clock->set_local_time(*local);
    }
    // A POST falls through to here, so it is answered with the time now in force, just like a GET.
    LocalTime local = state_.clock->local_time();
    json::Writer w;
    w.begin_object();
    w.field("unixMs", state_.clock->now_unix_ms());
    w.key("local").begin_object();
    w.field("weekday", local.weekday).field("hour", local.hour).field("minute", local.minute);
    w.end_object().end_object();
    respond(200, "application/json", w.take());
  }

  void serve_asset(std::string target) {
    // The query and fragment don't count: "/index.html?x=1" looks up "/index.html". With neither
    // present, find_first_of gives npos and the whole target is kept.
    std::string path = target.substr(0, target.find_first_of("?#"));
    auto bytes = embedded_asset(path);
    if (!bytes) return respond(404, "text/plain", "Not found");
    Response response(http::status::ok, 11);
    response.set(http::field::content_type, asset_content_type(path));
    response.set("Content-Security-Policy",
                 content_policy(fmt::format("ws://{}", state_.host), asset_script_hashes(path)));
    response.body() = std::move(*bytes);
    send(std::move(response));
  }

  void call(Request& request) {
    // Skips the 5 characters of "/ipc/", so "/ipc/list_downloads" gives "list_downloads". A
    // malformed escape decodes to null and the call goes on with an empty name.
    char* decoded = g_uri_unescape_string(std::string(request.target().substr(5)).c_str(), nullptr);
    std::string name = decoded != nullptr ? decoded : "";
    g_free(decoded);
    std::weak_ptr<HttpSession> weak_self = shared_from_this();
    std::weak_ptr<TestBridge::State> weak_state = weak_state_;
    // The reply may come on another thread and after the bridge has gone. It touches the session
    // only on the io thread, and is dropped when the state or the session no longer exists.
    ReplyChannel reply([weak_self, weak_state](CommandReply reply) {
      auto state = weak_state.lock();
      if (!state) return;
      asio::post(state->io, [weak_self, reply = std::move(reply)]() mutable {
        if (auto self = weak_self.lock()) {
          self->respond(reply.ok ? 200 : 400, "application/json", std::move(reply.json));
          mark_page_answered();
        }
      });
    });
    // Calls run on the main thread, as the web view's own calls do: in the same order against
    // set-up and the window.
    run_on_main([calls = state_.calls, name = std::move(name), body = std::move(request.body()),
                 reply = std::move(reply)]() mutable {
      calls->call(std::move(name), body, std::move(reply));
    });
    // No read or write is pending during a call, so the session must own itself. The reply is
    // posted to this same thread, so it can't run before this line.
    pending_ = shared_from_this();  // lives until the reply is written
  }

  void respond(unsigned status, std::string_view type, std::string body) {
    Response response(static_cast<http::status>(status), 11);
    response.set(http::field::content_type, type);
    response.body() = std::move(body);
    send(std::move(response));
  }

  // Every reply ends up here. prepare_payload derives the length header from the body, so the body
  // must be set before, and `held` keeps the response in memory until the write is over.
  void send(Response response) {
    response.keep_alive(keep_alive_);
    response.set(http::field::cache_control, "no-store");
    response.prepare_payload();
    auto held = std::make_shared<Response>(std::move(response));
    http::async_write(stream_, *held,
                      [self = shared_from_this(), held](beast::error_code ec, std::size_t) {
                        // Breaks the session's ownership of itself; `self` still holds it to the
                        // end of this handler.
                        self->pending_.reset();
                        if (ec || !self->keep_alive_) return self->close();
                        self->read();
                      });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  TestBridge::State& state_;
  std::weak_ptr<TestBridge::State> weak_state_;
  std::shared_ptr<HttpSession> pending_;
  // Remembered from the request, which is gone by the time a call's reply is sent.
  bool keep_alive_ = false;
};

}  // namespace

void TestBridge::State::accept_next() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // Closing the acceptor ends the chain here. After any other error only that connection is lost
    // and accepting goes on.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      // The session keeps only a weak handle: the bridge may go while a call is running.
      std::make_shared<HttpSession>(std::move(socket), *this, self)->read();
    }
    accept_next();
  });
}

std::expected<std::unique_ptr<TestBridge>, std::string> TestBridge::start(
    const std::filesystem::path& address_file, PageCalls& calls, TestClock* clock) {
  auto state = std::make_shared<State>();
  state->self = state;
  state->calls = &calls;
  state->clock = clock;
  state->token = random_token();
  if (state->token.empty())
    return std::unexpected(std::string("No random token for the test bridge"));
  beast::error_code ec;
  // Port 0 lets the system pick a free port, which can be read back only after the bind.
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  state->acceptor.open(endpoint.protocol(), ec);
  if (!ec) state->acceptor.bind(endpoint, ec);
  if (!ec) state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("The test bridge can't listen: " + ec.message());
  state->port = state->acceptor.local_endpoint().port();
  state->host = fmt::format("127.0.0.1:{}", state->port);
  state->origin = "http://" + state->host;

  json::Writer w;
  w.begin_object();
  w.field("url", fmt::format("{}/?token={}", state->origin, state->token));
  w.field("port", state->port);
  w.field("token", state->token);
  w.end_object();
  state->accept_next();
  // The first accept is queued before the thread starts, so run() finds work. The raw pointer
  // stays valid because the destructor joins the thread before releasing the state.
  state->thread = std::thread([raw = state.get()] { run_guarded([raw] { raw->io.run(); }); });
  auto bridge = std::unique_ptr<TestBridge>(new TestBridge(state));
  bridge->address_file_ = address_file;
  bridge->address_text_ = w.take();
  return bridge;
}

// Separate from start(), so the caller decides when the file appears and its readers may connect.
std::expected<void, std::string> TestBridge::announce() const {
  return write_address_file(address_file_, address_text_);
}

// The closing is posted because the acceptor and sockets belong to the io thread. The bridge must
// be destroyed on another thread, as this one waits for the io thread to end.
TestBridge::~TestBridge() {
  asio::post(state_->io, [state = state_.get()] {
    beast::error_code ignored;
    state->acceptor.close(ignored);
    for (auto& weak : state->sockets) {
      if (auto socket = weak.lock()) socket->close();
    }
    state->sockets.clear();
    state->work.reset();
    // Idle HTTP sessions aren't in the socket list and still have reads pending; stop() makes
    // run() return despite them.
    state->io.stop();
  });
  if (state_->thread.joinable()) state_->thread.join();
}

PageEvents::Sink TestBridge::event_sink() const {
  return [weak = std::weak_ptr<State>(state_)](const std::string& event,
                                               const std::string& payload_json) {
    auto state = weak.lock();
    if (!state) return;
    json::Writer name;
    name.value(event);
    // The name is escaped as a JSON string, but the payload goes in as it is and must already be
    // JSON: tick with 5 gives {"event":"tick","payload":5}. All sockets share this one text.
    auto message = std::make_shared<const std::string>(
        fmt::format(R"({{"event":{},"payload":{}}})", name.text(), payload_json));
    asio::post(state->io, [state, message] {
      std::erase_if(state->sockets,
                    [](const std::weak_ptr<EventSocket>& s) { return s.expired(); });
      for (auto& weak : state->sockets) {
        if (auto socket = weak.lock()) socket->send(message);
      }
    });
  };
}

// Port and token are set before start() returns the bridge and don't change afterwards.
unsigned short TestBridge::port() const {
  return state_->port;
}
const std::string& TestBridge::token() const {
  return state_->token;
}

}  // namespace velmora
