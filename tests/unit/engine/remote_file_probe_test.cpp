#include "engine/remote_file_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/link_probe.h"
#include "support/http/loopback_server.h"
#include "unit/engine/engine_loopback.h"

namespace velmora {
namespace {

using test::LoopbackHttpServer;
using ::testing::ElementsAre;
using ::testing::Pair;

TEST(ContentRangeTotal, ReadsTheSizeAfterTheLastSlash) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<std::uint64_t> total;
  };
  const Case cases[] = {
      {"bytes 0-0/12345", 12345},
      {"bytes 0-0/ 12345 ", 12345},
      {"12345", 12345},
      {"bytes 0-0/*", std::nullopt},
      {"bytes 0-0/1\xC3\xA9", std::nullopt},
      {"bytes 0-0/-1", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    HeaderList headers;
    if (c.value) headers.add("Content-Range", std::string(*c.value));
    EXPECT_EQ(parse_content_range_total(headers), c.total) << c.value.value_or("(none)");
  }
}

class ProbeTest : public ::testing::Test {
 protected:
  std::expected<FileProbe, std::string> probe(std::string_view target, HeaderList headers = {}) {
    return probe_remote_file(client_, server_.url(target), headers, test::keep_name);
  }

  LoopbackHttpServer server_;
  HttpClient client_ = test::quick_client();
};

TEST_F(ProbeTest, ARangedAnswerGivesSizeRangesNameTypeAndValidator) {
  auto probe = this->probe(
      "/file?size=12345&etag=%22v1%22&type=application/pdf",
      {{"Referer", "http://page.org/"}, {"Cookie", "a=1; b=2"}, {"Authorization", "Basic dTpw"}});
  ASSERT_TRUE(probe) << probe.error();
  EXPECT_EQ(probe->total, 12345u);
  EXPECT_TRUE(probe->ranges);
  EXPECT_EQ(probe->validator, Validator(ETag{"\"v1\""}));
  EXPECT_EQ(probe->content_type, "application/pdf");
  EXPECT_EQ(probe->file_name, "file.pdf");
  EXPECT_EQ(probe->fetch_url, server_.url("/file?size=12345&etag=%22v1%22&type=application/pdf"));

  // Range first, then the caller's headers in their order.
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto headers = requests[0].headers;
  std::erase_if(headers, [](const auto& h) {
    return h.first == "Host" || h.first == "User-Agent" || h.first == "Accept";
  });
  EXPECT_THAT(headers,
              ElementsAre(Pair("Range", "bytes=0-0"), Pair("Referer", "http://page.org/"),
                          Pair("Cookie", "a=1; b=2"), Pair("Authorization", "Basic dTpw")));
}

TEST_F(ProbeTest, AWholeAnswerGivesItsLengthAndNoRanges) {
  auto probe = this->probe("/file?size=5000&norange=1&lm=Wed,%2001%20Jan%202020%2000:00:00%20GMT");
  ASSERT_TRUE(probe) << probe.error();
  EXPECT_EQ(probe->total, 5000u);
  EXPECT_FALSE(probe->ranges);
  EXPECT_EQ(probe->validator, Validator(LastModified{"Wed, 01 Jan 2020 00:00:00 GMT"}));

  auto unsized = this->probe("/file?size=5000&norange=1&chunked=1");
  ASSERT_TRUE(unsized) << unsized.error();
  EXPECT_EQ(unsized->total, std::nullopt);
  EXPECT_EQ(unsized->validator, std::nullopt);
}

TEST_F(ProbeTest, NamesFromContentDispositionAndTheFinalAddress) {
  auto disposed = probe(
      "/file?disposition=attachment%3B%20filename%3D%22plain.pdf%22%3B%20filename*%3DUTF-8%27%27"
      "r%25C3%25A9sum%25C3%25A9.pdf");
  ASSERT_TRUE(disposed) << disposed.error();
  EXPECT_EQ(disposed->file_name, "résumé.pdf");

  // Redirected: the name and the address are the final ones.
  const std::string target = server_.url("/file?type=video/mp4", "127.0.0.2");
  auto redirected = probe("/redirect?to=" + std::string("http%3A%2F%2F127.0.0.2%3A") +
                          std::to_string(server_.port()) + "%2Ffile%3Ftype%3Dvideo%2Fmp4");
  ASSERT_TRUE(redirected) << redirected.error();
  EXPECT_EQ(redirected->fetch_url, target);
  EXPECT_EQ(redirected->file_name, "file.mp4");
}

TEST_F(ProbeTest, FailuresAndTheLoginMarker) {
  EXPECT_EQ(probe("/status/404"), std::unexpected("The server answered 404 Not Found."));
  EXPECT_EQ(probe("/file?auth=u:p"), std::unexpected("login_required:127.0.0.1"));
  auto elsewhere = probe("/redirect?to=http%3A%2F%2F127.0.0.2%3A" + std::to_string(server_.port()) +
                         "%2Ffile%3Fauth%3Du%3Ap");
  EXPECT_EQ(elsewhere, std::unexpected("login_required:127.0.0.2"));
  EXPECT_EQ(probe("/file?auth=u:p", {{"Authorization", "Basic dTpw"}})->total, 1000u);

  auto refused = probe_remote_file(
      client_, "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/x", {},
      test::keep_name);
  EXPECT_EQ(refused, std::unexpected("Couldn't connect to the server."));

  // A link that begins as a web address but is none is refused before anything is sent.
  server_.reset();
  EXPECT_EQ(probe_remote_file(client_, "http://exa mple.com/a.zip", {}, test::keep_name),
            std::unexpected("That isn't a valid web address."));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ProbeTest, AHeadThatNeverComesEndsAsAStall) {
  client_ = test::quick_client(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(probe("/file?head_delay=5"), std::unexpected("The connection stalled."));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

class LinkProbeTest : public ProbeTest {
 protected:
  LinkProbeVerdict run(std::string_view target, std::optional<std::uint32_t> item = {}) {
    LinkProbeRequest request{.link = server_.url(target), .headers = {}, .item = item};
    return probe_link(
        client_, request, [this] { ++cancels_; }, test::keep_name);
  }

  int cancels_ = 0;
};

TEST_F(LinkProbeTest, APlainFileWinsAndCancelsTheMediaProbe) {
  auto verdict = run("/file?size=2048&type=application/zip");
  ASSERT_TRUE(verdict && *verdict);
  EXPECT_EQ((*verdict)->file_name, "file.zip");
  EXPECT_EQ(cancels_, 1);
}

TEST_F(LinkProbeTest, PagesPlaylistsAndFailuresAreLeftToTheMediaProbe) {
  for (std::string_view target :
       {"/file?type=text/html%3B%20charset=utf-8",
        "/file?disposition=inline%3B%20filename=LIVE.M3U8", "/status/404", "/status/500"}) {
    auto verdict = run(target);
    ASSERT_TRUE(verdict) << target;
    EXPECT_EQ(*verdict, std::nullopt) << target;
  }
  EXPECT_EQ(cancels_, 0);
}

TEST_F(LinkProbeTest, ALoginRequestCancelsTheMediaProbe) {
  EXPECT_EQ(run("/file?auth=u:p"), std::unexpected("login_required:127.0.0.1"));
  EXPECT_EQ(cancels_, 1);
}

TEST_F(LinkProbeTest, APlaylistEntryMakesNoRequest) {
  EXPECT_EQ(run("/file", 3), LinkProbeVerdict(std::nullopt));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(cancels_, 0);
}

}  // namespace
}  // namespace velmora
