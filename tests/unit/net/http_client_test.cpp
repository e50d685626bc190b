/*
 * Runs the HTTP client against a real server on the loopback address, whose behaviour each test
 * sets through the link's query: size, delays, stalls, early closes and redirects. A request goes
 * out through send, which returns once the head is there; the body is then pulled with read_chunk
 * until it reports the end or an error. Checks are made on both sides, on the response the client
 * hands back and on the requests the server recorded. The fixture's client has short waits, and
 * tests that need other options build their own.
 */
#include "net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/status_text.h"
#include "net/user_agent.h"
#include "support/http/loopback_server.h"
#include "support/http/request_address.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::file_body;
using test::LoopbackHttpServer;
using test::RecordedRequest;
using ::testing::ElementsAre;
using ::testing::Pair;

class HttpClientTest : public ::testing::Test {
 protected:
  // The stall limit of 300 ms lets the stall tests finish quickly; tests about cancelling or time
  // limits raise it so that it can't fire first.
  static HttpClientOptions short_waits() {
    HttpClientOptions options;
    options.direct = true;
    options.timings = {.connect = 2s, .stall = 300ms};
    return options;
  }

  HttpRequest get(std::string_view target, HeaderList headers = {}) const {
    return {.url = test::request_address(server_.url(target)), .headers = std::move(headers)};
  }

  // read_chunk has three outcomes: an error, false at the end of the body, or true with chunk
  // holding the next piece in place of the last one. On an error the bytes read so far are
  // dropped, so a test that wants them has to loop by itself.
  static std::expected<std::string, NetError> read_body(HttpResponse& response) {
    std::string body;
    std::string chunk;
    while (true) {
      auto more = response.read_chunk(chunk);
      if (!more) return std::unexpected(more.error());
      if (!*more) return body;
      body += chunk;
    }
  }

  // Headers the client sent, without the transport's own Host line.
  static std::vector<std::pair<std::string, std::string>> sent_headers(const RecordedRequest& r) {
    auto headers = r.headers;
    std::erase_if(headers, [](const auto& h) { return h.first == "Host"; });
    return headers;
  }

  // The server is declared before the client, so it is up first and is destroyed only after the
  // client has gone.
  LoopbackHttpServer server_;
  HttpClient client_ = build_http_client(short_waits());
};

TEST_F(HttpClientTest, StreamsTheBodyAndSendsHeadersInTheCallersOrder) {
  auto response =
      client_.send(get("/file?size=100000&etag=%22v1%22", {{"Range", "bytes=100-"},
                                                           {"Referer", "http://page.org/"},
                                                           {"If-Range", "\"v1\""},
                                                           {"X-Empty", ""}}));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status(), 206);
  // The escaped quotes in the query come back as they were sent, neither decoded nor escaped
  // twice.
  EXPECT_EQ(response->url().text(), server_.url("/file?size=100000&etag=%22v1%22"));
  EXPECT_EQ(response->headers().text("Content-Range"), "bytes 100-99999/100000");
  EXPECT_NE(response->raw_headers().find("ETag: \"v1\"\r\n"), std::string::npos);
  // 100000 bytes from offset 100 leave 99900, and file_body below takes the same offset and
  // length.
  EXPECT_EQ(response->content_length(), 99900u);
  auto body = read_body(*response);
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_EQ(*body, file_body(100, 99900));

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The client's own User-Agent and Accept come first, then the caller's headers in the given
  // order. X-Empty shows that a header with an empty value is still sent.
  EXPECT_THAT(
      sent_headers(requests[0]),
      ElementsAre(Pair("User-Agent", std::string(built_in_user_agent)), Pair("Accept", "*/*"),
                  Pair("Range", "bytes=100-"), Pair("Referer", "http://page.org/"),
                  Pair("If-Range", "\"v1\""), Pair("X-Empty", "")));
}

TEST_F(HttpClientTest, TheCallersAcceptAndUserAgentReplaceTheClients) {
  // Each of the two names must show up once: the caller's value takes the place of the default and
  // isn't added beside it.
  ASSERT_TRUE(client_.send(get("/file?size=1", {{"Accept", "text/html"}, {"User-Agent", "Me/1"}})));
  EXPECT_THAT(sent_headers(server_.requests().at(0)),
              ElementsAre(Pair("Accept", "text/html"), Pair("User-Agent", "Me/1")));
}

TEST_F(HttpClientTest, AUserAgentWithAControlCharacterFallsBackToTheBuiltInOne) {
  for (std::string agent : {"Good/1.0 (tab\tok)", "Bad\nAgent", "Bad\x7F", ""}) {
    // Clears the recorded requests, so at(0) below is this round's request and not the first
    // round's.
    server_.reset();
    HttpClientOptions options = short_waits();
    options.user_agent = agent;
    ASSERT_TRUE(build_http_client(options).send(get("/file?size=1")));
    // The tab in the first agent is a control character as well, but an allowed one, so that agent
    // must arrive unchanged.
    bool usable = !agent.empty() && agent.find_first_of("\n\x7F") == std::string::npos;
    EXPECT_EQ(server_.requests().at(0).header("User-Agent"),
              usable ? agent : std::string(built_in_user_agent));
  }
}

TEST_F(HttpClientTest, RefusesHeaderValuesThatCouldSplitTheRequest) {
  // The explicit length of 10 takes in the NUL after the nine characters of the address; without
  // it the string would stop short of it.
  for (HeaderList bad :
       {HeaderList{{"Cookie", "a=1\r\nX-Injected: 1"}}, HeaderList{{"Authorization", "Basic x\ny"}},
        HeaderList{{"Referer", std::string("http://a/\0", 10)}}}) {
    auto response = client_.send(get("/file?size=1", bad));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, NetErrorKind::request);
  }
  // The refusal comes before anything is sent: the server has not seen even one of the three
  // requests.
  EXPECT_TRUE(server_.requests().empty());
  auto not_http = client_.send({.url = test::request_address("ftp://127.0.0.1/x")});
  ASSERT_FALSE(not_http);
  EXPECT_EQ(describe_network_error(not_http.error()),
            "Only http:// and https:// links can be fetched.");
}

TEST_F(HttpClientTest, HeadReturnsTheHeadWithoutABody) {
  auto response = client_.send(
      {.method = "HEAD", .url = test::request_address(server_.url("/file?size=5000"))});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->headers().text("Content-Length"), "5000");
  std::string chunk;
  // The result must hold false, the normal end of a body; an error would not compare equal. The
  // Content-Length of 5000 tells of a body that a HEAD answer doesn't carry.
  EXPECT_EQ(response->read_chunk(chunk), false);
}

TEST_F(HttpClientTest, ReadsChunkedBodiesAndLargeBodiesAReaderFallsBehindOn) {
  auto chunked = client_.send(get("/file?size=70000&chunked=1&chunk=999"));
  ASSERT_TRUE(chunked);
  // A chunked answer doesn't give its size beforehand, so the caller must cope with an absent
  // length.
  EXPECT_FALSE(chunked->content_length());
  EXPECT_EQ(read_body(*chunked), file_body(0, 70000));

  // More than the client buffers: the transfer pauses while the reader sleeps.
  constexpr std::size_t body_size = 6 << 20;
  auto large = client_.send(get("/file?size=" + std::to_string(body_size) + "&chunk=65536"));
  ASSERT_TRUE(large);
  std::this_thread::sleep_for(100ms);
  // Comparing all 6 MiB shows that no bytes were lost or repeated around the pause.
  EXPECT_EQ(read_body(*large), file_body(0, body_size));
}

TEST_F(HttpClientTest, DroppingAResponseStopsAfterTheHead) {
  {
    // The response leaves the scope with nearly all of its 50 MB unread, which is what its
    // destructor has to deal with.
    auto response = client_.send(get("/file?size=50000000"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status(), 200);
  }
  // The connection is closed, not drained: the next request still comes at once.
  auto next = client_.send(get("/file?size=10"));
  ASSERT_TRUE(next);
  EXPECT_EQ(read_body(*next), file_body(0, 10));
}

TEST_F(HttpClientTest, ASilentServerEndsAsAStalledConnection) {
  auto start = std::chrono::steady_clock::now();
  // The first half covers silence before the head, where send itself fails; the second covers
  // silence in the middle of a body, where send has succeeded and read_chunk fails.
  auto head = client_.send(get("/file?size=10&head_delay=5"));
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, NetErrorKind::stalled);
  EXPECT_EQ(describe_network_error(head.error()), "The connection stalled.");

  auto response = client_.send(get("/file?size=100000&stall_at=4000&stall=5"));
  ASSERT_TRUE(response);
  std::string body;
  std::string chunk;
  std::expected<bool, NetError> more;
  // Written out instead of calling read_body, which drops the partial body: the 4000 bytes that
  // came before the stall must reach the caller ahead of the error.
  while ((more = response->read_chunk(chunk)) && *more)
    body += chunk;
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().kind, NetErrorKind::stalled);
  EXPECT_EQ(body, file_body(0, 4000));
  // Two stalls of 300 ms fit well within 3 s, so this fails if the client waits for the server's
  // own delays.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(HttpClientTest, CancellationStopsEveryWait) {
  std::atomic<bool> cancelled = false;
  HttpClientOptions patient = short_waits();
  // A stall limit far beyond the 150 ms of the canceller, so that only the cancellation can end
  // the wait.
  patient.timings.stall = 10s;
  HttpClient client = build_http_client(patient);
  std::jthread canceller([&] {
    std::this_thread::sleep_for(150ms);
    cancelled = true;
  });
  auto start = std::chrono::steady_clock::now();
  auto head = client.send({.url = test::request_address(server_.url("/file?size=10&head_delay=5")),
                           .cancelled = [&] { return cancelled.load(); }});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, NetErrorKind::cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  // The canceller writes only once, and the first send could end as cancelled only after that
  // write, so nothing sets the flag again behind the second half's back.
  cancelled = false;
  auto response = client.send(
      {.url = test::request_address(server_.url("/file?size=100000&stall_at=100&stall=5")),
       .cancelled = [&] { return cancelled.load(); }});
  ASSERT_TRUE(response);
  std::string chunk;
  // The first bytes arrive while the flag is still down, which puts the cancellation between two
  // reads of a running body.
  ASSERT_EQ(response->read_chunk(chunk), true);
  cancelled = true;
  auto more = response->read_chunk(chunk);
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().kind, NetErrorKind::cancelled);
}

TEST_F(HttpClientTest, ARequestTimeLimitCoversHeadAndBody) {
  HttpClientOptions patient = short_waits();
  // Raised above both time limits below; at 300 ms a stall could be reported in place of the
  // timeout.
  patient.timings.stall = 10s;
  HttpClient client = build_http_client(patient);
  auto head = client.send(
      {.url = test::request_address(server_.url("/file?size=10&head_delay=5")), .timeout = 200ms});
  ASSERT_FALSE(head);
  EXPECT_EQ(describe_network_error(head.error()), "The server took too long to answer.");

  // The head comes in time here, and the limit given to send goes on counting while the body is
  // read.
  auto response = client.send(
      {.url = test::request_address(server_.url("/file?size=100000&stall_at=100&stall=5")),
       .timeout = 300ms});
  ASSERT_TRUE(response);
  auto body = read_body(*response);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, NetErrorKind::timeout);
}

TEST_F(HttpClientTest, TransportFailuresReadAsSentences) {
  // Each failure is an event of its own (a close, a refusal, a failed handshake): the waits
  // only bound a server that never answers, so a slow, loaded server can't pass for a stall.
  HttpClientOptions options = short_waits();
  options.timings = {.connect = 60s, .stall = 60s};
  const HttpClient client = build_http_client(options);

  // The head promises 10000 bytes and the connection closes at 3000, so send succeeds and the
  // failure shows only while reading.
  auto early = client.send(get("/file?size=10000&close_at=3000"));
  ASSERT_TRUE(early) << early.error().message;
  auto body = read_body(*early);
  ASSERT_FALSE(body);
  EXPECT_EQ(describe_network_error(body.error()), "The connection closed early.");

  auto refused =
      client.send({.url = test::request_address(
                       "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(describe_network_error(refused.error()), "Couldn't connect to the server.");

  // A plain HTTP port answers the TLS handshake with garbage.
  std::string https = "https" + server_.url("/file?size=1").substr(4);
  // The address is the server's own with its scheme changed, so the connection itself is accepted
  // and the failure lies in the handshake. The user gets the same sentence as for a refused
  // connection.
  auto handshake = client.send({.url = test::request_address(https)});
  ASSERT_FALSE(handshake);
  EXPECT_EQ(describe_network_error(handshake.error()), "Couldn't connect to the server.");

  // One header line longer than the client takes is a bad answer, not a lack of memory.
  auto oversized = client.send(get("/file?size=10&long_header=300000"));
  ASSERT_FALSE(oversized);
  EXPECT_EQ(describe_network_error(oversized.error()), "The server's answer couldn't be read.");

  // An error status is no transport failure: send succeeds, and the sentence comes from
  // status_text instead of describe_network_error.
  auto missing = client.send(get("/status/404"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(status_text(missing->status()), "The server answered 404 Not Found.");
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit) {
  // The target's question mark and equals sign are escaped so that they stay part of the "to"
  // value. Three redirects and the final file make the four requests counted below.
  auto followed = client_.send(get("/redirect?n=3&to=/file%3Fsize%3D7"));
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->status(), 200);
  EXPECT_EQ(followed->url().text(), server_.url("/file?size=7"));
  EXPECT_EQ(read_body(*followed), file_body(0, 7));
  EXPECT_EQ(server_.requests().size(), 4u);

  HttpClientOptions two = short_waits();
  // The chain has three redirects, so the third one goes over a limit of two and send gives an
  // error instead of the last answer.
  two.redirects = RedirectPolicy::limit(2);
  auto too_many = build_http_client(two).send(get("/redirect?n=3&to=/file"));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().kind, NetErrorKind::redirect);
}

TEST_F(HttpClientTest, ADecisionThatStopsReturnsTheRedirectItself) {
  std::vector<std::size_t> chain_sizes;
  HttpClientOptions options = short_waits();
  options.redirects = RedirectPolicy::custom([&](const Url& next, std::span<const Url> chain) {
    chain_sizes.push_back(chain.size());
    return next.host() == "127.0.0.1";
  });
  HttpClient client = build_http_client(options);
  std::string away = server_.url("/file?size=3", "127.0.0.2");
  auto stopped = client.send(get("/redirect?n=2&to=" + away));
  // Stopping is not an error, unlike running over a limit: the caller gets the 302 answer and can
  // read its Location.
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status(), 302);
  EXPECT_EQ(stopped->headers().find("Location"), away);
  EXPECT_EQ(chain_sizes, (std::vector<std::size_t>{1, 2}));
}

TEST_F(HttpClientTest, CookiesAndAuthorizationStayWithTheFirstOrigin) {
  std::string away = server_.url("/file?size=3", "127.0.0.2");
  auto response = client_.send(get(
      "/redirect?n=2&to=" + away,
      {{"Cookie", "session=1"}, {"Authorization", "Basic eDp5"}, {"Referer", "http://page.org/"}}));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->url().text(), away);
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const RecordedRequest& same_origin : {requests[0], requests[1]}) {
    EXPECT_EQ(same_origin.host, "127.0.0.1");
    EXPECT_EQ(same_origin.header("Cookie"), "session=1");
    EXPECT_EQ(same_origin.header("Authorization"), "Basic eDp5");
  }
  EXPECT_EQ(requests[2].host, "127.0.0.2");
  EXPECT_FALSE(requests[2].header("Cookie"));
  EXPECT_FALSE(requests[2].header("Authorization"));
  // Referer is no credential and goes along to the new host, so the client drops chosen headers
  // and not all of the caller's.
  EXPECT_EQ(requests[2].header("Referer"), "http://page.org/");
}

TEST_F(HttpClientTest, SeeOtherTurnsAPostIntoAGet) {
  auto response = client_.send(
      {.method = "POST",
       .url = test::request_address(server_.url("/redirect?status=303&to=/file%3Fsize%3D2")),
       .headers = {{"Content-Type", "application/json"}},
       .body = "{\"a\":1}"});
  ASSERT_TRUE(response);
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[1].method, "GET");
  // The GET has no body any more, so the header that described the body must go with it.
  EXPECT_FALSE(requests[1].header("Content-Type"));
}

TEST_F(HttpClientTest, ClonesShareTheClientAndAnySwapLeavesRunningWorkAlone) {
  SharedHttpClient shared(client_);
  // Work holds its own HttpClient taken from the shared one; replace changes only what later calls
  // to get return.
  HttpClient taken = shared.get();
  auto running = taken.send(get("/file?size=300000&chunk=1000"));
  ASSERT_TRUE(running);
  HttpClientOptions renamed = short_waits();
  renamed.user_agent = "Renamed/2";
  shared.replace(build_http_client(renamed));
  // The body is read after the swap, so the running transfer must not depend on the client that
  // SharedHttpClient now holds.
  EXPECT_EQ(read_body(*running), file_body(0, 300000));
  ASSERT_TRUE(shared.get().send(get("/file?size=1")));
  EXPECT_EQ(server_.requests().back().header("User-Agent"), "Renamed/2");
}

TEST_F(HttpClientTest, ManyThreadsSendAtOnce) {
  std::vector<std::jthread> threads;
  std::atomic<int> good = 0;
  for (int i = 0; i < 16; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run. Each
    // thread asks for its own 1000 bytes, the last one for 15000-15999, so bytes mixed up between
    // transfers would be noticed.
    threads.emplace_back([&, i] {
      std::string range =
          "bytes=" + std::to_string(i * 1000) + "-" + std::to_string(i * 1000 + 999);
      auto response = client_.send(get("/file?size=16000", {{"Range", range}}));
      if (response && read_body(*response) == file_body(i * 1000, 1000)) ++good;
    });
  }
  // Destroying a jthread joins it, so all 16 are done before good is read. It also keeps good
  // alive long enough: it is declared after the vector and would be destroyed before it.
  threads.clear();
  EXPECT_EQ(good, 16);
}

}  // namespace
}  // namespace velmora
