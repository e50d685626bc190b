/*
 * Runs crawl_site() against real HTTP servers: a test gives a SiteServer its routes, crawls it
 * once or several times, and compares the counted pages, the listed files and the progress events.
 * Several tests also read the server's own record, which shows what was asked for and not just
 * what was reported. SiteCrawlTest::crawl() builds the context and gathers result and events in a
 * CrawlRun. The tests that stop a crawl do so from a second thread and need route delays longer
 * than that thread's sleep.
 */
#include "grabber/site_crawl.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "site_server.h"
#include "support/log_capture.h"

namespace velmora {

// GoogleTest finds this through argument-dependent lookup on FoundFile, so it has to stay in
// velmora and out of the unnamed namespace below.
void PrintTo(const FoundFile& file, std::ostream* out) {
  *out << "{" << file.url << ", " << file.name << ", " << file.ext << ", " << file.page << "}";
}

namespace {

using namespace std::chrono_literals;
using test::SiteRequest;
using test::SiteRoute;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// The `*` group and the Velmora group both bind the crawl: neither /private/page.html nor
// /secret/plan.html may be requested. The otherbot group must be ignored, or nothing under /docs
// would be fetched. Rules match as prefixes, so /private keeps out /privateer.html too.
const char* const robots =
    "User-agent: *\nDisallow: /private\n"
    "User-agent: otherbot\nDisallow: /docs\n"
    "User-agent: Velmora\nDisallow: /secret*\n";

// A small site on 127.0.0.1 with links to a second host on 127.0.0.2.
std::vector<SiteRoute> small_site() {
  // files/a.PDF#part2 here and ../files/a.PDF in docs/index.html are one file once the fragment is
  // dropped and the path resolved. The docs pages form a chain: index, deeper, deepest and
  // too-deep lie at depths 1 to 4, and the last has no route.
  return {
      {.path = "/robots.txt", .type = "text/plain", .body = robots},
      {.path = "/", .body = R"html(<html><body>
<a href="docs/index.html">Docs</a> <a href="files/a.PDF#part2">A</a>
<a href="/private/page.html">P</a> <a href="/privateer.html">P2</a>
<a href="/private/report.zip">R</a> <a href="/secret/plan.html">S</a>
<a href="http://127.0.0.2:{port}/other.html">O</a>
<a href="http://127.0.0.2:{port}/remote.zip">Remote</a>
<a href="mailto:someone@example.com">M</a> <a href="javascript:void(0)">J</a>
<a href="/data.tar.gz">T</a> <a href="/moved.html">Moved</a> <a href="/away.html">Away</a>
<a href="/">Home</a> <img src="img/logo.png">
</body></html>)html"},
      {.path = "/docs/index.html",
       .body = R"(<a href="../files/a.PDF">A again</a> <a href="deeper.html">D</a>
<a href="b.zip">B</a> <a href="index.html#top">Top</a>)"},
      {.path = "/moved.html", .status = 302, .location = "/docs/moved-target.html"},
      {.path = "/docs/moved-target.html", .body = R"(<a href="e.zip">E</a>)"},
      {.path = "/away.html", .status = 302, .location = "http://127.0.0.2:{port}/away-target.html"},
      {.path = "/docs/deeper.html",
       .body = R"(<a href="deepest.html">x</a> <a href="c.zip">C</a>)"},
      {.path = "/docs/deepest.html",
       .body = R"(<a href="too-deep.html">x</a> <a href="d.zip">D</a>)"},
      {.path = "/other.html", .host = "127.0.0.2", .body = R"(<a href="/other.zip">O</a>)"},
      {.path = "/away-target.html", .host = "127.0.0.2", .body = R"(<a href="/away.zip">W</a>)"},
  };
}

struct CrawlRun {
  std::expected<GrabberResult, std::string> result;
  std::vector<GrabberProgress> events;
};

class SiteCrawlTest : public ::testing::Test {
 protected:
  // Static because crawl() calls it in a default argument, where a non-static member function
  // isn't allowed.
  static HttpClientOptions direct_client() {
    HttpClientOptions options;
    options.direct = true;
    options.timings = {.connect = 2s, .stall = 2s};
    return options;
  }

  // Runs a crawl; `on_event` sees each progress event after it was recorded.
  CrawlRun crawl(GrabberRequest request, CrawlLimits limits = {},
                 HttpClientOptions client = direct_client(),
                 std::function<void(const GrabberProgress&)> on_event = {}) {
    // The callback below refers to `run`, so the crawl must be over before `run` is returned.
    // Nothing locks `events`: the callback must not run on two threads at once.
    CrawlRun run;
    CrawlContext context{.client = std::move(client),
                         .stop = stop_,
                         .generation = stop_->begin_crawl(),
                         .on_progress =
                             [&](const GrabberProgress& progress) {
                               run.events.push_back(progress);
                               if (on_event) on_event(progress);
                             },
                         .limits = limits};
    run.result = crawl_site(request, context);
    return run;
  }

  static std::vector<std::string> targets(const std::vector<SiteRequest>& requests) {
    std::vector<std::string> out;
    for (const SiteRequest& r : requests)
      out.push_back(r.host + " " + r.target);
    return out;
  }

  // GoogleTest builds a new fixture for each test, so a stop can't carry over into the next one.
  // Stopper threads hold their own reference.
  std::shared_ptr<GrabberStop> stop_ = std::make_shared<GrabberStop>();
};

TEST_F(SiteCrawlTest, CrawlsTheSiteBreadthFirstWithinItsRulesAndListsEachFileOnce) {
  const test::SiteServer server(small_site());
  const std::string site = server.url("");
  const std::string other = server.url("", "127.0.0.2");

  // Spaces around the address and the untidy types must be cleaned up: " .PDF " has to find a.PDF.
  // The type "tar.gz" finds nothing, as /data.tar.gz is absent from the expected list.
  CrawlRun run =
      crawl({.url = "  " + site + "/  ", .depth = 3, .types = {" .PDF ", "zip", "", "tar.gz"}});

  ASSERT_TRUE(run.result) << run.result.error();
  // The start page, index, moved, away, deeper and deepest. A redirect adds no page: moved.html
  // and its target count once, and away.html counts although its target on the second host isn't
  // fetched.
  EXPECT_EQ(run.result->pages, 6u);
  EXPECT_FALSE(run.result->stopped);
  // Files come in the order found, each with the first page that links to it, so a.PDF belongs to
  // the start page. For e.zip that is the redirect's target. A file is listed without being
  // fetched, which is why the robots rules and the foreign host don't keep out report.zip and
  // remote.zip.
  EXPECT_EQ(run.result->files,
            (std::vector<FoundFile>{
                {site + "/files/a.PDF", "a.PDF", "pdf", site + "/"},
                {site + "/private/report.zip", "report.zip", "zip", site + "/"},
                {other + "/remote.zip", "remote.zip", "zip", site + "/"},
                {site + "/docs/b.zip", "b.zip", "zip", site + "/docs/index.html"},
                {site + "/docs/e.zip", "e.zip", "zip", site + "/docs/moved-target.html"},
                {site + "/docs/c.zip", "c.zip", "zip", site + "/docs/deeper.html"},
                {site + "/docs/d.zip", "d.zip", "zip", site + "/docs/deepest.html"},
            }));
  // Pages, files, finished. The start page gives {1, 3}; three pages at depth 1 add b.zip and
  // e.zip for {4, 5}; deeper.html and deepest.html add one file each; the closing event repeats
  // the last counts.
  EXPECT_EQ(run.events,
            (std::vector<GrabberProgress>{
                {1, 3, false}, {4, 5, false}, {5, 6, false}, {6, 7, false}, {6, 7, true}}));

  // robots.txt comes first, the start page second, the rest by batch; nothing of the
  // second host and nothing the rules or the depth keep out is requested.
  std::vector<std::string> requested = targets(server.requests());
  ASSERT_GE(requested.size(), 2u);
  EXPECT_THAT(std::vector(requested.begin(), requested.begin() + 2),
              ElementsAre("127.0.0.1 /robots.txt", "127.0.0.1 /"));
  // Pages of one batch are fetched side by side, so the server may record them in varying order.
  EXPECT_THAT(std::vector(requested.begin() + 2, requested.end()),
              UnorderedElementsAre("127.0.0.1 /docs/index.html", "127.0.0.1 /moved.html",
                                   "127.0.0.1 /away.html", "127.0.0.1 /docs/moved-target.html",
                                   "127.0.0.1 /docs/deeper.html", "127.0.0.1 /docs/deepest.html"));
}

TEST_F(SiteCrawlTest, DepthBoundsHowFarPageLinksAreFollowed) {
  const test::SiteServer server(small_site());
  struct Case {
    std::uint32_t depth;
    std::uint64_t pages;
    std::size_t files;
  };
  // Depth 0 reads the start page alone; 1 adds three pages with two files; 2 adds deeper.html and
  // c.zip. Depth 9 gives the same 6 pages and 7 files as depth 3 above: too-deep.html would count
  // even if its fetch failed, so links are followed three levels down at most.
  for (const Case c : {Case{0, 1, 3}, Case{1, 4, 5}, Case{2, 5, 6}, Case{9, 6, 7}}) {
    CrawlRun run = crawl({.url = server.url("/"), .depth = c.depth, .types = {"pdf", "zip"}});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->pages, c.pages) << "depth " << c.depth;
    EXPECT_EQ(run.result->files.size(), c.files) << "depth " << c.depth;
  }
}

TEST_F(SiteCrawlTest, ABadRequestFailsBeforeAnythingIsFetched) {
  const test::SiteServer server(small_site());
  const test::LogCapture log;
  struct Case {
    std::string url;
    std::vector<std::string> types;
    std::string_view message;
  };
  const Case cases[] = {
      {"not a web address", {"zip"}, invalid_address_message},
      {"ftp://127.0.0.1/pub/", {"zip"}, not_web_page_message},
      {server.url("/"), {" ", "..", ""}, no_file_type_message},
  };
  for (const Case& c : cases) {
    CrawlRun run = crawl({.url = c.url, .depth = 2, .types = c.types});
    EXPECT_EQ(run.result, std::unexpected(std::string(c.message))) << c.url;
    EXPECT_THAT(run.events, IsEmpty());
  }
  EXPECT_THAT(server.requests(), IsEmpty());
  // The text that is no address leaves no log line, while the ftp address and the request without
  // a usable type are logged before they are refused.
  EXPECT_THAT(log.texts(), ElementsAre("site grabber: ftp://127.0.0.1/pub/ (depth 2)",
                                       "site grabber: " + server.url("/") + " (depth 2)"));
}

TEST_F(SiteCrawlTest, OnlyHtmlAnswersWithinTheCapAreReadAndFailedFetchesStillCount) {
  // Every linked page names a zip after itself, so the file list tells which pages were read.
  // TEXT/HTML in capitals and a missing type both count as not HTML. The link in big.html stands
  // before the 5 MiB of spaces, so it would show up if an oversized page were read in part.
  const test::SiteServer server({
      {.path = "/",
       .body = R"(<a href="upper.html"></a> <a href="untyped.html"></a> <a href="xhtml.html"></a>
<a href="big.html"></a> <a href="slow.html"></a> <a href="missing.html"></a>)"},
      {.path = "/upper.html", .type = "TEXT/HTML", .body = R"(<a href="upper.zip">)"},
      {.path = "/untyped.html", .type = std::nullopt, .body = R"(<a href="untyped.zip">)"},
      {.path = "/xhtml.html", .type = "application/xhtml+xml", .body = R"(<a href="xhtml.zip">)"},
      {.path = "/big.html", .body = R"(<a href="big.zip">)" + std::string(5 * 1024 * 1024, ' ')},
      {.path = "/slow.html", .body = R"(<a href="slow.zip">)", .delay = 6},
      {.path = "/missing.html", .status = 404, .body = R"(<a href="missing.zip">)"},
  });
  CrawlRun run =
      crawl({.url = server.url("/"), .depth = 1, .types = {"zip"}}, {.page_timeout = 2s});
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.result->pages, 7u);
  EXPECT_EQ(run.result->files, (std::vector<FoundFile>{{server.url("/xhtml.zip"), "xhtml.zip",
                                                        "zip", server.url("/xhtml.html")}}));
}

TEST_F(SiteCrawlTest, AnUnreadableRobotsTxtMeansNoRules) {
  const std::string rules = "User-agent: *\nDisallow: /private\n";
  struct Case {
    const char* name;
    SiteRoute robots;
    bool private_fetched;
  };
  // A robots.txt of 524288 bytes is still obeyed; with one byte more its rules are dropped, though
  // they stand at the front. The # padding is a comment and changes only the size.
  const Case cases[] = {
      {"read", {.path = "/robots.txt", .body = rules}, false},
      {"at the cap",
       {.path = "/robots.txt", .body = rules + std::string(524288 - rules.size(), '#')},
       false},
      {"over the cap",
       {.path = "/robots.txt", .body = rules + std::string(524289 - rules.size(), '#')},
       true},
      {"not found", {.path = "/robots.txt", .status = 404, .body = rules}, true},
      {"too slow", {.path = "/robots.txt", .body = rules, .delay = 4}, true},
  };
  for (const Case& c : cases) {
    const test::SiteServer server(
        {c.robots, {.path = "/", .body = R"(<a href="/private/x.html">)"}});
    CrawlRun run =
        // Long enough for a loaded machine to serve half a megabyte, short of the slow answer.
        crawl({.url = server.url("/"), .depth = 1, .types = {"zip"}}, {.robots_timeout = 2s});
    ASSERT_TRUE(run.result);
    // No route serves /private/x.html, but failed fetches count as pages, so a second page means
    // the rule was not applied.
    EXPECT_EQ(run.result->pages, c.private_fetched ? 2u : 1u) << c.name;
  }
}

TEST_F(SiteCrawlTest, TheStartPageFollowsAtMostFourRedirectsOnItsOwnSite) {
  std::vector<SiteRoute> routes;
  // Each hop redirects to the next, up to hop4. From /hop1 it takes four redirects to reach /hop5
  // and its file; from /hop0 it takes five, one too many, which leaves a counted page without
  // files.
  for (int hop = 0; hop < 5; ++hop) {
    routes.push_back({.path = "/hop" + std::to_string(hop),
                      .status = 302,
                      .location = "/hop" + std::to_string(hop + 1)});
  }
  routes.push_back({.path = "/hop5", .body = R"(<a href="found.zip">)"});
  routes.push_back(
      {.path = "/elsewhere", .status = 301, .location = "http://127.0.0.2:{port}/hop5"});
  const test::SiteServer server(routes);

  struct Case {
    const char* start;
    std::size_t files;
  };
  for (const Case c : {Case{"/hop1", 1}, Case{"/hop0", 0}, Case{"/elsewhere", 0}}) {
    CrawlRun run = crawl({.url = server.url(c.start), .depth = 0, .types = {"zip"}});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->pages, 1u) << c.start;
    EXPECT_EQ(run.result->files.size(), c.files) << c.start;
  }
  EXPECT_THAT(server.requests(), Not(Contains(Field(&SiteRequest::host, "127.0.0.2"))));
}

TEST_F(SiteCrawlTest, APublicStartKeepsOffLocalHostsButListsTheirFiles) {
  // The server stands in as the proxy of a public site that links and redirects to a loopback
  // address. (A name such as "www.127.0.0.1", whose site key would be the loopback address,
  // is no address at all: a name ending in a number must be an IPv4 address.)
  const test::SiteServer server({
      {.path = "/",
       .host = "www.site.example",
       .body = R"(<a href="http://127.0.0.1/inner.html"></a> <a href="http://127.0.0.1/local.zip">
<a href="/bounce.html"></a> <a href="/fine.html"></a>)"},
      {.path = "/bounce.html",
       .host = "www.site.example",
       .status = 302,
       .location = "http://127.0.0.1/inner.html"},
      {.path = "/fine.html", .host = "www.site.example", .body = R"(<a href="fine.zip">)"},
      {.path = "/inner.html", .body = R"(<a href="inner.zip">)"},
  });
  HttpClientOptions client = direct_client();
  client.direct = false;
  client.proxy = server.url("");

  CrawlRun run =
      crawl({.url = "http://www.site.example/", .depth = 2, .types = {"zip"}}, {}, client);
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.result->pages, 3u);
  EXPECT_EQ(run.result->files,
            (std::vector<FoundFile>{
                {"http://127.0.0.1/local.zip", "local.zip", "zip", "http://www.site.example/"},
                {"http://www.site.example/fine.zip", "fine.zip", "zip",
                 "http://www.site.example/fine.html"},
            }));
  EXPECT_THAT(server.requests(), Not(Contains(Field(&SiteRequest::host, "127.0.0.1"))));
}

TEST_F(SiteCrawlTest, PageAndFileLimitsEndTheCrawlAtABatchBoundary) {
  std::string links;
  for (int i = 0; i < 8; ++i)
    links += fmt::format(R"(<a href="p{}.html"> <a href="f{}.zip">)", i, i);
  std::vector<SiteRoute> routes = {{.path = "/", .body = links}};
  for (int i = 0; i < 8; ++i) {
    routes.push_back({.path = fmt::format("/p{}.html", i), .body = ""});
  }
  const test::SiteServer server(routes);

  struct Case {
    const char* name;
    CrawlLimits limits;
    std::uint64_t pages;
    std::size_t files;
    bool stopped;
  };
  // Limits take effect between batches. With max_pages = 2 the count after the start page is 1, so
  // a full batch of four still follows and the crawl ends at 5. max_files = 3 cuts the start
  // page's eight files to three. max_known_pages = 3 includes the start page and leaves room for
  // two links; reading all known pages is a normal end, not a stop.
  const Case cases[] = {
      {"no limit reached", {}, 9, 8, false},
      {"pages: the last batch passes the limit", {.max_pages = 2}, 5, 8, true},
      {"files", {.max_files = 3}, 1, 3, true},
      {"known pages", {.max_known_pages = 3}, 3, 8, false},
  };
  for (const Case& c : cases) {
    CrawlRun run = crawl({.url = server.url("/"), .depth = 1, .types = {"zip"}}, c.limits);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->pages, c.pages) << c.name;
    EXPECT_EQ(run.result->files.size(), c.files) << c.name;
    EXPECT_EQ(run.result->stopped, c.stopped) << c.name;
    // A crawl ended by a limit still sends its closing event, unlike one ended by stop().
    EXPECT_EQ(run.events.back(), (GrabberProgress{c.pages, c.files, true})) << c.name;
  }
}

TEST_F(SiteCrawlTest, AStopDuringABatchEndsTheCrawlAfterItAndSilencesIt) {
  // Has to exceed the stopper's 100 ms, or the batch could be over before the stop arrives.
  constexpr double page_delay = 0.4;
  std::string links;
  for (int i = 0; i < 8; ++i)
    links += fmt::format(R"(<a href="p{}.html">)", i);
  std::vector<SiteRoute> routes = {{.path = "/", .body = links}};
  for (int i = 0; i < 8; ++i) {
    routes.push_back({.path = fmt::format("/p{}.html", i),
                      .body = fmt::format(R"(<a href="f{}.zip">)", i),
                      .delay = page_delay});
  }
  const test::SiteServer server(routes);

  // The first event comes after the start page; the stop lands while the next four slow
  // pages are in flight.
  std::jthread stopper;
  const auto began = std::chrono::steady_clock::now();
  CrawlRun run = crawl({.url = server.url("/"), .depth = 1, .types = {"zip"}}, {}, direct_client(),
                       [&](const GrabberProgress& progress) {
                         if (progress.pages != 1) return;
                         stopper = std::jthread([stop = stop_] {
                           std::this_thread::sleep_for(100ms);
                           stop->stop();
                         });
                       });
  // Side by side, a batch takes about 0.4 s; one after another its four pages would need 1.6 s,
  // more than the 1.2 s allowed below.
  const auto took = std::chrono::steady_clock::now() - began;

  ASSERT_TRUE(run.result);
  // The batch in flight is finished and counted, 1 + 4 pages with one file each from the four, but
  // it sends no event, and neither does the end of the crawl.
  EXPECT_EQ(run.result->pages, 5u);
  EXPECT_EQ(run.result->files.size(), 4u);
  EXPECT_TRUE(run.result->stopped);
  EXPECT_EQ(run.events, (std::vector<GrabberProgress>{{1, 0, false}}));
  // The four pages of the batch were fetched side by side.
  EXPECT_LT(took, std::chrono::duration<double>(3 * page_delay));
}

TEST_F(SiteCrawlTest, AStopDuringTheRobotsRequestFetchesNoPage) {
  const test::SiteServer server({
      {.path = "/robots.txt", .type = "text/plain", .body = "", .delay = 0.3},
      {.path = "/", .body = R"(<a href="a.zip">)"},
  });
  // The 100 ms let crawl() call begin_crawl() and send the robots.txt request, whose answer is
  // held back for 300 ms.
  std::jthread stopper([stop = stop_] {
    std::this_thread::sleep_for(100ms);
    stop->stop();
  });
  CrawlRun run = crawl({.url = server.url("/"), .depth = 3, .types = {"zip"}});
  ASSERT_TRUE(run.result);
  EXPECT_EQ(*run.result, (GrabberResult{.pages = 0, .files = {}, .stopped = true}));
  EXPECT_THAT(run.events, IsEmpty());
  EXPECT_THAT(targets(server.requests()), ElementsAre("127.0.0.1 /robots.txt"));
}

}  // namespace
}  // namespace velmora
