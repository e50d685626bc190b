/*
 * Checks that a response body is read into memory up to a cap and given up as a whole beyond it. A
 * local SiteServer serves bodies of chosen size, framing and delay, a client fetches them, and
 * read_capped_body gets the open response with a cap of 10. A body that is too long and one that
 * fails midway both give no value, so callers never see a truncated text.
 */
#include "grabber/capped_body.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "site_server.h"
#include "support/http/request_address.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::SiteRoute;

// Ten bytes fit and eleven do not. A chunked answer announces no length, so there the excess shows
// up only while reading. An empty body is a value, distinct from none.
TEST(CappedBody, KeepsABodyUpToTheCapWhetherOrNotItsLengthWasAnnounced) {
  const test::SiteServer server({
      {.path = "/10", .size = 10},
      {.path = "/11", .size = 11},
      {.path = "/10-chunked", .size = 10, .chunked = true},
      {.path = "/11-chunked", .size = 11, .chunked = true},
      {.path = "/empty", .size = 0, .chunked = true},
  });
  HttpClientOptions options;
  options.direct = true;
  options.timings = {.connect = 2s, .stall = 2s};
  const HttpClient client = build_http_client(std::move(options));

  struct Case {
    const char* target;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"/10", std::string(10, 'x')}, {"/11", std::nullopt}, {"/10-chunked", std::string(10, 'x')},
      {"/11-chunked", std::nullopt}, {"/empty", ""},
  };
  for (const Case& c : cases) {
    auto response = client.send({.url = test::request_address(server.url(c.target))});
    ASSERT_TRUE(response) << c.target;
    EXPECT_EQ(read_capped_body(*response, 10), c.body) << c.target;
  }
}

TEST(CappedBody, RefusesAnAnnouncedLengthAboveTheCapWithoutWaitingForTheBody) {
  const test::SiteServer server({{.path = "/late", .size = 11, .body_delay = 5}});
  HttpClientOptions options;
  options.direct = true;
  const HttpClient client = build_http_client(std::move(options));
  auto response = client.send({.url = test::request_address(server.url("/late"))});
  ASSERT_TRUE(response);

  // The clock starts once the response is open, so it times the reading alone; waiting for the
  // delayed body would break the one-second bound.
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(read_capped_body(*response, 10), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
}

TEST(CappedBody, AFailedReadGivesNone) {
  // Five bytes are under the cap, so the missing value can come only from the 200 ms stall limit
  // running out.
  const test::SiteServer server({{.path = "/stalls", .size = 5, .body_delay = 5}});
  HttpClientOptions options;
  options.direct = true;
  options.timings = {.connect = 2s, .stall = 200ms};
  const HttpClient client = build_http_client(std::move(options));
  auto response = client.send({.url = test::request_address(server.url("/stalls"))});
  ASSERT_TRUE(response);
  EXPECT_EQ(read_capped_body(*response, 10), std::nullopt);
}

}  // namespace
}  // namespace velmora
