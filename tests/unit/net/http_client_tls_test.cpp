// The client over TLS, from many threads at once: every transfer runs on the thread that
// reads it, on a connection of its own, and keeps its own limits.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "net/net_error.h"
#include "support/http/loopback_server.h"
#include "support/http/request_address.h"
#include "support/http/test_authority.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::file_body;

class HttpClientTlsTest : public ::testing::Test {
 protected:
  HttpClient client_trusting(const std::string& ca_file, std::chrono::milliseconds stall = 10s) {
    HttpClientOptions options;
    options.direct = true;
    options.ca_file = ca_file;
    options.timings = {.connect = 5s, .stall = stall};
    return build_http_client(options);
  }

  HttpRequest get(std::string_view target, HeaderList headers = {}) const {
    return {.url = test::request_address(server_.url(target)), .headers = std::move(headers)};
  }

  // The body up to its end or the first failure; the failure, if any, in `error`.
  static std::string read_body(HttpResponse& response, std::optional<NetError>& error) {
    std::string body;
    std::string chunk;
    while (true) {
      auto more = response.read_chunk(chunk);
      if (!more) error = more.error();
      if (!more || !*more) return body;
      body += chunk;
    }
  }

  static std::string read_body(HttpResponse& response) {
    std::optional<NetError> error;
    std::string body = read_body(response, error);
    return error ? "failed: " + error->message : body;
  }

  test::TestAuthority authority_;
  test::LoopbackHttpServer server_{authority_.server()};
  HttpClient client_ = client_trusting(authority_.ca_file().string());
};

TEST_F(HttpClientTlsTest, OnlyTheGivenAuthorityIsTrusted) {
  auto trusted = client_.send(get("/file?size=5000"));
  ASSERT_TRUE(trusted) << trusted.error().detail;
  EXPECT_EQ(read_body(*trusted), file_body(0, 5000));

  // Another authority, and the system's store: each is read, and the server's certificate
  // fails the check against it (libcurl's code 60, not a store that couldn't be read).
  test::TestAuthority stranger;
  for (const std::string& ca_file : {stranger.ca_file().string(), std::string()}) {
    auto refused = client_trusting(ca_file).send(get("/file?size=5000"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, NetErrorKind::connect);
    EXPECT_NE(refused.error().detail.find("(curl error 60)"), std::string::npos)
        << refused.error().detail;
  }
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].tls);
}

TEST_F(HttpClientTlsTest, ThreadsGetConnectionsOfTheirOwnAndReuseThem) {
  constexpr int threads = 16;
  constexpr std::size_t part = 64 << 10;
  std::barrier all_heads(threads);
  std::barrier all_done(threads);
  std::atomic<int> good = 0;
  {
    std::vector<std::jthread> workers;
    for (int i = 0; i < threads; ++i) {
      workers.emplace_back([&, i] {
        for (int round = 0; round < 2; ++round) {
          std::string range =
              "bytes=" + std::to_string(i * part) + "-" + std::to_string((i + 1) * part - 1);
          auto response = client_.send(get("/file?size=1048576&chunk=4096", {{"Range", range}}));
          all_heads.arrive_and_wait();  // every transfer of the round is open at once
          if (response && read_body(*response) == file_body(i * part, part)) ++good;
          all_done.arrive_and_wait();  // and has ended before the next round starts
        }
      });
    }
  }
  EXPECT_EQ(good, 2 * threads);

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u * threads);
  std::set<std::uint16_t> first_round;
  std::set<std::uint16_t> second_round;
  for (int i = 0; i < threads; ++i) {
    first_round.insert(requests[i].peer_port);
    second_round.insert(requests[threads + i].peer_port);
    EXPECT_TRUE(requests[i].tls);
  }
  EXPECT_EQ(first_round.size(), std::size_t{threads});  // no two at once on one connection
  EXPECT_EQ(second_round, first_round);                 // and no new connection after them
}

TEST_F(HttpClientTlsTest, EachTransferKeepsItsOwnLimitsWhileOthersRun) {
  HttpClient quick_to_stall = client_trusting(authority_.ca_file().string(), 2s);
  std::atomic<bool> cancel = false;
  std::latch cancellable_reading(1);
  std::optional<NetError> cancelled_error;
  std::optional<NetError> stalled_error;
  std::string stalled_body;
  std::string redirected_body;
  std::string redirected_url;
  auto cancelled_for = 0ms;
  {
    std::jthread cancelled([&] {
      auto response = client_.send(
          {.url = test::request_address(server_.url("/file?size=100000&stall_at=1000")),
           .cancelled = [&] { return cancel.load(); }});
      cancellable_reading.count_down();
      if (!response) return;
      read_body(*response, cancelled_error);
    });
    std::jthread stalled([&] {
      auto response = quick_to_stall.send(get("/file?size=100000&stall_at=4000"));
      if (response) stalled_body = read_body(*response, stalled_error);
    });
    std::jthread redirected([&] {
      auto response = client_.send(get("/redirect?n=3&to=/file%3Fsize%3D300000"));
      if (!response) return;
      redirected_url = response->url().text();
      redirected_body = read_body(*response);
    });
    cancellable_reading.wait();
    auto start = std::chrono::steady_clock::now();
    cancel = true;
    cancelled.join();
    cancelled_for = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
  }
  ASSERT_TRUE(cancelled_error);
  EXPECT_EQ(cancelled_error->kind, NetErrorKind::cancelled);
  EXPECT_LT(cancelled_for, 5s);  // long before the server's stall or the client's ends

  ASSERT_TRUE(stalled_error);
  EXPECT_EQ(stalled_error->kind, NetErrorKind::stalled);
  EXPECT_EQ(stalled_body, file_body(0, 4000));

  EXPECT_EQ(redirected_url, server_.url("/file?size=300000"));
  EXPECT_EQ(redirected_body, file_body(0, 300000));
}

TEST_F(HttpClientTlsTest, AResponseCanBeReadOnAnotherThread) {
  auto response = client_.send(get("/file?size=200000"));
  ASSERT_TRUE(response);
  std::string body;
  std::jthread([&] { body = read_body(*response); }).join();
  EXPECT_EQ(body, file_body(0, 200000));
}

}  // namespace
}  // namespace velmora
