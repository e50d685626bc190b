#include "net/net_error.h"

#include <gtest/gtest.h>

#include "net/curl_failure.h"

namespace velmora {
namespace {

using net_detail::curl_failure;
using net_detail::ProxyUse;

TEST(DescribeNetworkError, PicksTheSentenceByKind) {
  struct Case {
    NetError error;
    std::string_view text;
  };
  const Case cases[] = {
      {{NetErrorKind::timeout, "Connection timed out after 20001 milliseconds", ""},
       "The server took too long to answer."},
      {{NetErrorKind::connect, "Could not resolve host: nowhere.invalid", ""},
       "Couldn't connect to the server."},
      {{NetErrorKind::proxy, "Couldn't connect through the system proxy in https_proxy.", ""},
       "Couldn't connect through the system proxy in https_proxy."},
      {{NetErrorKind::stalled, "The connection stalled.", ""}, "The connection stalled."},
      {{NetErrorKind::transfer, "Recv failure: Connection reset by peer", ""},
       "Recv failure: Connection reset by peer"},
      {{NetErrorKind::redirect, "The server redirected too many times.", ""},
       "The server redirected too many times."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe_network_error(c.error), c.text);
}

TEST(CurlFailure, ATimeOutCountsBeforeAConnectionFailure) {
  // A connect time-out is both; it reads as the server being slow.
  NetError connect_timeout = curl_failure(
      CURLE_OPERATION_TIMEDOUT, "Connection timed out after 20000 milliseconds", ProxyUse{});
  EXPECT_EQ(describe_network_error(connect_timeout), "The server took too long to answer.");
}

TEST(CurlFailure, SortsLibcurlCodes) {
  struct Case {
    CURLcode code;
    std::string_view text;
  };
  const Case cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, "Couldn't connect to the server."},
      {CURLE_COULDNT_CONNECT, "Couldn't connect to the server."},
      {CURLE_SSL_CONNECT_ERROR, "Couldn't connect to the server."},
      {CURLE_PEER_FAILED_VERIFICATION, "Couldn't connect to the server."},
      {CURLE_PARTIAL_FILE, "The connection closed early."},
      {CURLE_GOT_NOTHING, "The server closed the connection without answering."},
      {CURLE_HTTP2_STREAM, "Stream error in the HTTP/2 framing layer"},
  };
  for (const Case& c : cases) {
    NetError error = curl_failure(c.code, "", ProxyUse{});
    EXPECT_EQ(describe_network_error(error), c.text) << curl_easy_strerror(c.code);
    EXPECT_NE(error.detail.find("curl error"), std::string::npos);
  }
}

TEST(CurlFailure, ABrokenProxyNamesTheProxySetting) {
  ProxyUse proxy{"Couldn't connect through the proxy server in the proxy setting.", 0,
                 "http://127.0.0.1:3128"};
  for (CURLcode code : {CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_PROXY, CURLE_PROXY}) {
    EXPECT_EQ(describe_network_error(curl_failure(code, "", proxy)), proxy.failure_sentence);
  }
  ProxyUse refused_tunnel{proxy.failure_sentence, 407, proxy.address};
  EXPECT_EQ(describe_network_error(curl_failure(CURLE_RECV_ERROR, "", refused_tunnel)),
            proxy.failure_sentence);
  // Once the tunnel stands, a failure is the server's again.
  ProxyUse open_tunnel{proxy.failure_sentence, 200, proxy.address};
  EXPECT_EQ(describe_network_error(curl_failure(CURLE_PARTIAL_FILE, "", open_tunnel)),
            "The connection closed early.");
}

// Through a proxy that looks names up itself the client never resolves the server's name, so a
// name it can't resolve is the proxy's; a SOCKS5 proxy that leaves the look-up to the client
// is at fault only when the name is its own.
TEST(CurlFailure, AProxyWhoseNameCantBeResolvedNamesTheProxySetting) {
  const std::string sentence = "Couldn't connect through the proxy server in the proxy setting.";
  struct Case {
    std::string proxy;
    std::string_view words;
    std::string_view text;
  };
  const Case cases[] = {
      {"socks5h://proxy.invalid:1080", "Could not resolve host: proxy.invalid", sentence},
      {"http://proxy.invalid:3128", "Could not resolve host: proxy.invalid", sentence},
      {"socks5://proxy.invalid:1080", "Could not resolve host: proxy.invalid", sentence},
      {"socks5://ann:pw@proxy.invalid:1080", "Could not resolve host: proxy.invalid", sentence},
      {"socks5://proxy.test:1080", "Could not resolve host: cdn.proxy.test",
       "Couldn't connect to the server."},
      {"", "Could not resolve host: proxy.invalid", "Couldn't connect to the server."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    const ProxyUse proxy{c.proxy.empty() ? "" : sentence, 0, c.proxy};
    const NetError error = curl_failure(CURLE_COULDNT_RESOLVE_HOST, c.words, proxy);
    EXPECT_EQ(describe_network_error(error), c.text);
    EXPECT_EQ(error.kind == NetErrorKind::proxy, c.text == sentence);
  }
}

}  // namespace
}  // namespace velmora
