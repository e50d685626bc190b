/*
 * Checks how a link is probed when a direct request to the server and a media probe can both
 * answer. A plain file answers from the server and cancels the media probe; web pages, playlists
 * and failed requests leave the answer to the media engine, and a list item goes there without any
 * request. Successful results are cached under the probe id, and the link's context is stored for
 * a later add. The tests use a loopback server, which records requests, and a fake media engine,
 * which records probes.
 */
#include "manager/probe_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "fake_engines.h"
#include "loopback_manager_fixture.h"
#include "manager/media_probe_step.h"
#include "manager/site_logins.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;

class ProbeUrlTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override {
    ManagerSetup setup = base_setup();
    setup.media_engine = media;
    start_manager(std::move(setup));
  }

  // The media probe answers a result after `delay`, or stops when killed first.
  void answer_media(std::chrono::milliseconds delay = 0ms) {
    media->answer_probe = [this, delay](
                              const MediaProbeRequest& request,
                              JobControl& control) -> std::expected<ProbeResult, std::string> {
      // The wait returns true when the probe is cancelled before the delay has passed. With a 10 s
      // delay only a cancelled probe ends quickly; with 0 ms it answers at once.
      if (control.wait_for_cancel(delay)) {
        ++media_cancelled;
        return std::unexpected(std::string("stopped"));
      }
      ProbeResult result;
      result.probe_id = request.probe_id;
      result.url = request.link;
      result.title = "A page with a video";
      result.options = {ProbeOption{}};
      return result;
    };
  }

  // The headers of the last request the server got, without those the client
  // adds by itself.
  std::vector<std::pair<std::string, std::string>> sent_headers() const {
    // The last request is read without a check, so a caller must have made the server receive at
    // least one.
    const auto requests = server.requests();
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& header : requests.back().headers) {
      // These headers vary with the client and would break the exact, ordered comparison made by
      // the tests.
      if (header.first == "Host" || header.first == "User-Agent" || header.first == "Accept")
        continue;
      out.push_back(header);
    }
    return out;
  }

  std::shared_ptr<test::FakeMediaEngine> media = std::make_shared<test::FakeMediaEngine>();
  // Atomic because the count is raised where the media probe runs and read by the test.
  std::atomic<int> media_cancelled = 0;
};

TEST_F(ProbeUrlTest, APlainFileGivesOneChoiceCancelsTheMediaProbeAndIsCached) {
  answer_media(10s);
  const std::string link =
      server.url("/file?size=1234&disposition=attachment;%20filename=%22Report.PDF%22");
  // The link is passed with a newline and spaces around it; the result and the media request must
  // both carry the trimmed form.
  auto result = probe_link(*manager, "p1", " \n" + link + " ", std::nullopt, std::nullopt);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->probe_id, "p1");
  EXPECT_EQ(result->url, link);
  EXPECT_EQ(result->title, "Report.PDF");
  EXPECT_EQ(result->site, "Direct link");
  ASSERT_EQ(result->options.size(), 1u);
  const ProbeOption& option = result->options[0];
  EXPECT_EQ(option.id, "file");
  EXPECT_EQ(option.kind, MediaKind::file);
  EXPECT_EQ(option.label, "Original file");
  // The extension is lowered to pdf for the option, while the title keeps the server's spelling,
  // Report.PDF.
  EXPECT_EQ(option.ext, "pdf");
  EXPECT_EQ(option.size_estimate, 1234u);
  EXPECT_THAT(option.part_sizes, ElementsAre(1234u));
  ASSERT_TRUE(result->file.has_value());
  EXPECT_EQ(result->file->total, 1234u);
  EXPECT_EQ(manager->clone_probe("p1"), result.value());
  // The media probe was started, then stopped.
  EXPECT_TRUE(manager->wait_for_tasks(10s));
  // The count is reliable only after the wait above, since probe_link may return before the
  // cancelled media probe has finished.
  EXPECT_EQ(media_cancelled, 1);
  ASSERT_EQ(media->probes().size(), 1u);
  EXPECT_EQ(media->probes()[0].link, link);
  EXPECT_EQ(media->probes()[0].cache_dir, folder / "yt-dlp");
}

TEST_F(ProbeUrlTest, TheRequestCarriesPageCookiesAndLoginAfterRangeAndTheContextIsKept) {
  answer_media(10s);
  const std::string link = server.url("/file?size=10");
  // The login is saved for the host alone, without the server's port, and still applies to the
  // link.
  ASSERT_TRUE(save_site_login(*manager, "127.0.0.1", "me", "pw", false));
  // Only the first cookie belongs to the probed host, so the server must see sid=42 and nothing of
  // the other. The media engine gets the full list.
  const LinkContext context{"https://pages.example.org/list",
                            {{"sid", "42", "127.0.0.1", "/", false, std::nullopt},
                             {"other", "x", "example.org", "/", false, std::nullopt}}};
  // Kept for the link as the pipe does when it hands a link to the window.
  manager->remember_link_context(link, context);

  // No context is passed, so the page and cookies can come only from what was remembered for this
  // link.
  ASSERT_TRUE(probe_link(*manager, "p2", link, std::nullopt, std::nullopt).has_value());

  EXPECT_THAT(
      sent_headers(),
      ElementsAre(Pair("Range", "bytes=0-0"), Pair("Referer", "https://pages.example.org/list"),
                  Pair("Cookie", "sid=42"), Pair("Authorization", "Basic bWU6cHc=")));
  EXPECT_EQ(manager->find_probe_context("p2"), context);
  ASSERT_EQ(media->probes().size(), 1u);
  EXPECT_EQ(media->probes()[0].referer, "https://pages.example.org/list");
  EXPECT_EQ(media->probes()[0].cookies, context.cookies);
}

TEST_F(ProbeUrlTest, A401AsksForALoginAndStopsTheMediaProbe) {
  answer_media(10s);
  const LinkContext context{"https://pages.example.org/", {}};
  // The server wants a login and none is saved. The error names the host after a colon, so a
  // caller can tell which site to ask for.
  auto result = probe_link(*manager, "p3", server.url("/file?auth=me:pw"), context, std::nullopt);
  EXPECT_EQ(result, std::unexpected(std::string("login_required:127.0.0.1")));
  EXPECT_TRUE(manager->wait_for_tasks(10s));
  EXPECT_EQ(media_cancelled, 1);
  EXPECT_EQ(manager->clone_probe("p3"), std::nullopt);
  // The context stays stored under the probe id although the probe failed and nothing was cached.
  EXPECT_EQ(manager->find_probe_context("p3"), context);
}

TEST_F(ProbeUrlTest, WebPagesFailedRequestsAndListItemsAreTheMediaProbesToAnswer) {
  answer_media();
  struct Case {
    std::string target;
    std::optional<std::uint32_t> item;
    std::size_t requests;  // what the server got
  };
  // The playlist is recognised by its file name, in capitals and despite being sent as an
  // attachment. The last case asks for item 2 of a list, which skips the direct request, hence
  // zero requests.
  const Case cases[] = {
      {"/file?type=text/html;%20charset=utf-8", std::nullopt, 1},
      {"/file?disposition=attachment;%20filename=live.M3U8", std::nullopt, 1},
      {"/status/404", std::nullopt, 1},
      {"/file", 2, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Starts each case with an empty request record, so the counts below belong to one case only.
    server.reset();
    const std::string id = "m" + std::to_string(++n);
    auto result = probe_link(*manager, id, server.url(c.target), std::nullopt, c.item);
    ASSERT_TRUE(result.has_value()) << c.target;
    EXPECT_EQ(result->title, "A page with a video") << c.target;
    EXPECT_EQ(manager->clone_probe(id), result.value()) << c.target;
    EXPECT_EQ(server.requests().size(), c.requests) << c.target;
  }
  EXPECT_EQ(media->probes().back().item, 2u);
}

TEST_F(ProbeUrlTest, TheMediaProbesErrorTextStandsAndLeavesTheCacheAlone) {
  // No answer was set up, so the fake engine's own text comes back. It must reach the caller
  // unchanged, not replaced by the server's 404.
  auto result = probe_link(*manager, "p4", server.url("/status/404"), std::nullopt, std::nullopt);
  EXPECT_EQ(result, std::unexpected(std::string("no media")));
  EXPECT_EQ(manager->clone_probe("p4"), std::nullopt);

  media->answer_probe = [](const MediaProbeRequest&,
                           JobControl&) -> std::expected<ProbeResult, std::string> {
    // An exception from the engine must not leave probe_link; it becomes an error made of a fixed
    // prefix and the exception's text.
    throw std::runtime_error("yt-dlp vanished");
  };
  result = probe_link(*manager, "p5", server.url("/status/404"), std::nullopt, std::nullopt);
  EXPECT_EQ(result, std::unexpected(std::string("lookup failed: yt-dlp vanished")));
}

TEST_F(ProbeUrlTest, WithoutMediaToolsAPageHasNothingToOffer) {
  // With a null engine nobody can answer for an HTML page, so the caller gets the fixed
  // no_media_found text.
  manager->install_media_engine(nullptr);
  auto result =
      probe_link(*manager, "p6", server.url("/file?type=text/html"), std::nullopt, std::nullopt);
  EXPECT_EQ(result, std::unexpected(std::string(no_media_found)));
}

TEST_F(ProbeUrlTest, RefusedLinksStartNothing) {
  manager->store_probe_context("x", {});
  for (std::string_view link :
       {"ftp://127.0.0.1/a", "HTTPS://127.0.0.1/a", "https://www.netflix.com/title/1"}) {
    // Each link is refused for a different reason: the scheme, the capital letters in the scheme,
    // and the site. The context passed along must not be stored either, which the last check of
    // the test confirms.
    auto result = probe_link(*manager, "r", link, LinkContext{"https://pages.example.org/", {}},
                             std::nullopt);
    EXPECT_FALSE(result.has_value()) << link;
  }
  EXPECT_THAT(probe_url(*manager, "https://www.netflix.com/title/1", std::nullopt).error(),
              StartsWith("Netflix protects"));
  EXPECT_TRUE(media->probes().empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(manager->find_probe_context("r"), LinkContext{});
}

// Only the differences between ids are compared, because the counter is shared and earlier probes
// in the same process may have advanced it.
TEST_F(ProbeUrlTest, ProbeIdsOfEveryLetterShareOneCounter) {
  const std::string first = next_probe_id();
  const std::string second = next_probe_id('b');
  const std::string third = next_probe_id('l');
  ASSERT_THAT(first, StartsWith("p"));
  ASSERT_THAT(second, StartsWith("b"));
  ASSERT_THAT(third, StartsWith("l"));
  EXPECT_EQ(std::stoull(second.substr(1)), std::stoull(first.substr(1)) + 1);
  EXPECT_EQ(std::stoull(third.substr(1)), std::stoull(first.substr(1)) + 2);
}

}  // namespace
}  // namespace velmora
