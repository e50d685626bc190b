/*
 * Hands request records straight to answer_to_app, with no socket in between, and checks the reply
 * together with what the request left behind: hook calls, downloads and link contexts in the
 * manager, and traffic at the scenario server. Requests within one test share the context, so a
 * probe made by one can be named by a later one. The fixture also notes, through before_publish,
 * whether a new download was already in the watched set when it was first announced.
 */
#include "ipc/request_handling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/link_probe.h"
#include "ipc/add_link_request.h"
#include "ipc/catch_request.h"
#include "manager/add_download.h"
#include "manager/link_refresh.h"
#include "manager/manager_parts.h"
#include "manager/request_headers.h"
#include "pipe_fixture.h"
#include "print_records.h"

namespace velmora::ipc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RequestHandlingTest : public test::PipeFixture {
 protected:
  void SetUp() override {
    PipeFixture::SetUp();
    // Whether each new download was watched by the time its first update went out.
    before_publish = [this](const DownloadInfo& info) {
      // Only the first queued update of an id counts. An id announced before it is put in watched
      // is stored as false and stays false, so watching it a moment later cannot pass the test.
      if (info.state == DownloadState::queued && !announced_.contains(info.id))
        announced_.emplace(info.id, watched.contains(info.id));
    };
  }

  bool watched_when_announced(std::uint64_t id) {
    auto downloads =
        ManagerParts::downloads(*manager).lock();  // the lock the announcements run under
    // An id that was never announced as queued gives false too, so a missing announcement fails
    // the caller's check just as a late watch does.
    auto it = announced_.find(id);
    return it != announced_.end() && it->second;
  }

  FromApp answer(const ToApp& request) { return answer_to_app(request, *context, watched); }

  template <class Reply>
  Reply answer_as(const ToApp& request) {
    FromApp reply = answer(request);
    // EXPECT rather than ASSERT, because ASSERT can only leave a void function. On the wrong kind
    // of reply the test is marked failed, and a default Reply lets it run on without a throwing
    // std::get.
    EXPECT_TRUE(std::holds_alternative<Reply>(reply)) << write_from_app(reply);
    return std::holds_alternative<Reply>(reply) ? std::get<Reply>(reply) : Reply{};
  }

  // A page the scenario server serves as HTML, so the media probe decides.
  std::string page(std::string_view media) const {
    return server.url("/file?type=text/html&size=10&media=" + std::string(media));
  }
  // A file the scenario server names "data.bin".
  std::string plain_file(std::size_t size = 1000) const {
    // Percent-encoding carries the space and quotes through the query: %20 and %22 decode to
    // attachment; filename="data.bin".
    return server.url("/file?size=" + std::to_string(size) +
                      "&disposition=attachment;%20filename=%22data.bin%22");
  }

  // A paused HTTP download titled `title`, as if added long ago.
  std::uint64_t paused_download(const std::string& title) {
    DownloadInfo info = make_info(manager->take_download_id(), DownloadState::paused);
    info.title = title;
    insert(*manager, info, make_file_job(folder / "Downloads", title));
    return info.id;
  }

  WatchedIds watched;

 private:
  std::map<std::uint64_t, bool> announced_;
};

TEST_F(RequestHandlingTest, PingTellsTheShellAndAnswersWithTheCurrentCatchRules) {
  ManagerParts::settings(*manager).lock()->catch_rules.min_size = 4096;
  for (std::uint32_t id : {1u, 2u}) {
    // The client claims version 99 and still gets 1, so the reply does not echo the request. The
    // second ping must be reported as seen again, not just the first.
    const Pong pong = answer_as<Pong>(Ping{id, 99});
    EXPECT_EQ(pong.id, id);
    EXPECT_EQ(pong.version, 1u);
    EXPECT_EQ(pong.app_version, "1.1.1");
    ASSERT_TRUE(pong.catch_rules.has_value());
    EXPECT_EQ(pong.catch_rules->min_size, 4096u);
  }
  EXPECT_THAT(hook_calls(), ElementsAre("seen", "seen"));
}

TEST_F(RequestHandlingTest, ProbesAreNamedInOrderAndCarryCookiesAndOnlyHttpPages) {
  const Cookie cookie{"sid", "42", "127.0.0.1", "/", false, std::nullopt};
  struct Case {
    std::string page;
    std::optional<std::string> referer;
  };
  const Case cases[] = {{"http://127.0.0.1/page", "http://127.0.0.1/page"},
                        {"about:blank", std::nullopt},
                        {"HTTP://127.0.0.1/PAGE", std::nullopt}};
  std::uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    server.reset();
    const Formats formats = answer_as<Formats>(Probe{++id, plain_file(1234), c.page, {cookie}});
    EXPECT_EQ(formats.id, id);
    EXPECT_EQ(formats.probe_id, "x" + std::to_string(id));
    EXPECT_EQ(formats.site, "Direct link");
    EXPECT_THAT(formats.options, ElementsAre(FormatOption{"file", "file", "Original file", "bin",
                                                          std::nullopt, 1234}));
    EXPECT_THAT(formats.entries, IsEmpty());
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("Cookie"), "sid=42");
    EXPECT_EQ(requests.back().header("Referer"), c.referer);
  }
  // Catches and adds that probe take their ids from the same counter.
  set_catch(false);
  // The three probes above took x1 to x3. This catch has to probe because asking is off, which
  // uses x4, and so the next probe gets x5. The request ids 9 and 10 play no part in it.
  answer(Catch{9, plain_file(), std::nullopt, "a.zip", std::nullopt, std::nullopt, {}});
  EXPECT_EQ(answer_as<Formats>(Probe{10, page("options"), "", {}}).probe_id, "x5");
}

TEST_F(RequestHandlingTest, AProbeThatFailsAnswersWithItsOwnSentence) {
  const ErrorReply error = answer_as<ErrorReply>(Probe{3, "ftp://example.com/a", "", {}});
  EXPECT_EQ(error, (ErrorReply{3, "error", std::string(link_scheme_error)}));
  // The link itself is accepted here and the probe fails, so the reply carries the probe's own
  // text under the same code.
  EXPECT_EQ(answer_as<ErrorReply>(Probe{4, page("none-at-all"), "", {}}),
            (ErrorReply{4, "error", "no media here"}));
}

TEST_F(RequestHandlingTest, AMediaProbeListsChoicesAndEntriesWithoutTheirInnerParts) {
  const Formats formats = answer_as<Formats>(Probe{1, page("options"), "", {}});
  EXPECT_EQ(formats.title, "A page");
  EXPECT_EQ(formats.duration, 61.5);
  EXPECT_THAT(
      formats.options,
      ElementsAre(FormatOption{"v1080", "video", "1080p", "mp4", std::nullopt, std::nullopt},
                  FormatOption{"mp3", "audio", "MP3", "mp3", std::nullopt, std::nullopt}));
  const Formats list = answer_as<Formats>(Probe{2, page("list"), "", {}});
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[2], (Entry{3, std::string(1000, 'e'), 30.0}));
}

TEST_F(RequestHandlingTest, DownloadsAddTheNamedChoiceWatchItAndPassRefusalsOn) {
  ManagerParts::settings(*manager).lock()->max_concurrent = 0;
  // The reply is not needed; this makes x1, the probe the downloads below name.
  answer_as<Formats>(Probe{1, plain_file(), "", {}});

  EXPECT_EQ(answer_as<ErrorReply>(Download{2, "x99", "file", std::nullopt, false}),
            (ErrorReply{2, "expired", std::string(probe_expired_message)}));
  const Started first = answer_as<Started>(Download{3, "x1", "file", std::nullopt, false});
  EXPECT_EQ(first.id, 3u);
  EXPECT_EQ(first.title, manager->get_download_info(first.download_id)->title);
  EXPECT_TRUE(watched_when_announced(first.download_id));

  // The probe outlives its first download, so x1 still resolves here. The same choice is refused
  // as a duplicate without force; the next request differs only in its id and force, and adds a
  // second download.
  EXPECT_EQ(answer_as<ErrorReply>(Download{4, "x1", "file", std::nullopt, false}).code,
            "duplicate");
  const Started again = answer_as<Started>(Download{5, "x1", "file", std::nullopt, true});
  EXPECT_NE(again.download_id, first.download_id);
  EXPECT_TRUE(watched_when_announced(again.download_id));
}

TEST_F(RequestHandlingTest, SendUrlOpensOnlyHttpLinksAndKeepsTheirContext) {
  // The scheme is compared exactly at the start of the link: a leading space or upper-case HTTPS
  // is refused just as ftp is.
  for (const char* link : {"ftp://a.example/f", " https://a.example/f", "HTTPS://a.example/f"}) {
    EXPECT_EQ(answer_as<ErrorReply>(SendUrl{1, link, std::nullopt, {}}),
              (ErrorReply{1, "bad_request", "Only http(s) links can be opened."}))
        << link;
  }
  EXPECT_THAT(hook_calls(), IsEmpty());

  const std::vector<Cookie> cookies = {{"a", "b", "a.example", "/", true, std::nullopt}};
  EXPECT_EQ(answer(SendUrl{2, "http://", "about:blank", cookies}), FromApp(Opened{2}));
  EXPECT_EQ(answer(SendUrl{3, "https://a.example/v", "https://a.example/", {}}),
            FromApp(Opened{3}));
  EXPECT_THAT(hook_calls(), ElementsAre("open http://", "open https://a.example/v"));
  EXPECT_EQ(manager->find_link_context("http://"), (LinkContext{std::nullopt, cookies}));
  EXPECT_EQ(manager->find_link_context("https://a.example/v"),
            (LinkContext{"https://a.example/", {}}));
}

TEST_F(RequestHandlingTest, ShowRaisesTheWindow) {
  EXPECT_EQ(answer(Show{8}), FromApp(Opened{8}));
  EXPECT_THAT(hook_calls(), ElementsAre("show"));
}

TEST(CaughtFileName, TheBrowsersNameElseTheLinksLastSegmentDecoded) {
  struct Case {
    std::optional<std::string> file_name;
    std::string link;
    std::string name;
  };
  // An empty browser name counts as none. The link's segment is taken without query and fragment;
  // a link ending in a slash gives an empty name, and one without a slash is used whole. In
  // %zz%41%4a%4A the bad escape stays as written and the rest give A, J, J. The lone byte FF is
  // not valid UTF-8 and becomes U+FFFD. That expected literal is split because \xBD followed
  // directly by b would be read as one longer hex escape.
  const Case cases[] = {
      {"Given.ZIP", "https://h/other.bin", "Given.ZIP"},
      {"", "https://h/p/Movie%20Clip.MP4?token=1#top", "Movie Clip.MP4"},
      {std::nullopt, "https://h/dir/", ""},
      {std::nullopt, "no-slash.zip", "no-slash.zip"},
      {std::nullopt, "https://h/%zz%41%4a%4A", "%zzAJJ"},
      {std::nullopt, "https://h/a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) {
    Catch request;
    request.url = c.link;
    request.file_name = c.file_name;
    EXPECT_EQ(caught_file_name(request), c.name) << c.link;
  }
}

TEST_F(RequestHandlingTest, ACatchOfTheFileAWaitingDownloadExpectsRefreshesItsLinkOnce) {
  ManagerParts::settings(*manager).lock()->max_concurrent = 0;
  // With a minimum of 77, a catch of size 10 is refused by the rules, so only the wait can take
  // it.
  ManagerParts::settings(*manager).lock()->catch_rules.min_size = 77;
  const std::uint64_t id = paused_download("Movie Clip.mp4");
  ASSERT_TRUE(set_recapture_wait(*manager, id).has_value());
  // The last segment decodes to Movie Clip.MP4, which differs from the awaited name only in the
  // case of its extension, so the match has to ignore case.
  const std::string fresh = "https://files.example/dl/Movie%20Clip.MP4?token=2";
  const std::vector<Cookie> cookies = {{"t", "1", "files.example", "/", true, std::nullopt}};

  const Caught taken =
      answer_as<Caught>(Catch{1, fresh, std::nullopt, std::nullopt, 10, std::nullopt, cookies});
  EXPECT_TRUE(taken.taken);
  EXPECT_EQ(taken.catch_rules.min_size, 77u);
  EXPECT_EQ(manager->get_download_info(id)->url, fresh);
  EXPECT_EQ(download_cookies_of(*manager, id), cookies);
  EXPECT_THAT(hook_calls(), IsEmpty());

  // The wait is over: the same catch now goes through the rules (the size is below them).
  EXPECT_FALSE(
      answer_as<Caught>(Catch{2, fresh, std::nullopt, std::nullopt, 10, std::nullopt, {}}).taken);
}

TEST_F(RequestHandlingTest, AWaitThatRanOutMatchesNothingAndStays) {
  const std::uint64_t id = paused_download("report.pdf");
  *ManagerParts::recapture_wait(*manager).lock() =
      RecaptureWait{id, "report.pdf", std::chrono::steady_clock::now() - 1s};
  // With the second argument false the rules refuse the catch, so a taken reply could only come
  // from the expired wait.
  set_catch(true, false);
  EXPECT_FALSE(answer_as<Caught>(Catch{1, "https://h/report.pdf", {}, {}, {}, {}, {}}).taken);
  // A wait past its time is ignored but not cleared by the catch.
  EXPECT_TRUE(ManagerParts::recapture_wait(*manager).lock()->has_value());
  EXPECT_EQ(manager->get_download_info(id)->url, make_info(id, DownloadState::paused).url);
}

TEST_F(RequestHandlingTest, AFailedRefreshIsNotTaken) {
  const std::uint64_t id = paused_download("clip.mp4");
  ASSERT_TRUE(set_recapture_wait(*manager, id).has_value());
  // Set directly, and only after the wait was accepted for the paused download: the catch then
  // finds its match, but the refresh fails on a download in this state.
  ManagerParts::downloads(*manager).lock()->at(id).info.state = DownloadState::downloading;
  EXPECT_FALSE(answer_as<Caught>(Catch{1, "https://h/clip.mp4", {}, {}, {}, {}, {}}).taken);
}

TEST_F(RequestHandlingTest, CaughtLinksTheRulesAcceptGoToTheWindowWhenTheUserAsks) {
  set_catch(true);
  const std::string link = "https://a.example/setup.exe";
  EXPECT_TRUE(answer_as<Caught>(Catch{1, link, "https://a.example/", {}, {}, {}, {}}).taken);
  EXPECT_THAT(hook_calls(), ElementsAre("open " + link));
  EXPECT_EQ(manager->find_link_context(link), (LinkContext{"https://a.example/", {}}));
  // The link goes to the window unprobed: neither the server nor the media probe has been asked.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(media->probes().empty());

  // Rules that say no leave the link to the browser; the mime is never looked at.
  EXPECT_FALSE(
      answer_as<Caught>(Catch{2, "https://a.example/page.html", {}, {}, {}, "application/zip", {}})
          .taken);
  set_catch(true, false);
  EXPECT_FALSE(answer_as<Caught>(Catch{3, link, {}, {}, {}, {}, {}}).taken);
}

TEST_F(RequestHandlingTest, WithoutAskingAPlainFileIsAddedAndWatchedAndAPageGoesToTheWindow) {
  set_catch(false);
  ManagerParts::settings(*manager).lock()->max_concurrent = 0;
  const Caught file = answer_as<Caught>(
      Catch{1, plain_file(), std::nullopt, "data.zip", std::nullopt, std::nullopt, {}});
  EXPECT_TRUE(file.taken);
  const auto downloads = manager->collect_downloads();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_TRUE(watched_when_announced(downloads[0].id));
  // Added even when it is in the list already.
  EXPECT_TRUE(answer_as<Caught>(Catch{2, plain_file(), {}, "data.zip", {}, {}, {}}).taken);
  EXPECT_EQ(manager->collect_downloads().size(), 2u);

  const std::string media_page = page("options");
  EXPECT_TRUE(answer_as<Caught>(Catch{3, media_page, {}, "v.mp4", {}, {}, {}}).taken);
  EXPECT_THAT(hook_calls(), ElementsAre("open " + media_page));
  // The name v.mp4 passes the rules as before, but this time the probe fails, so the browser keeps
  // the link and no download is added.
  EXPECT_FALSE(answer_as<Caught>(Catch{4, page("none-at-all"), {}, "v.mp4", {}, {}, {}}).taken);
  EXPECT_EQ(manager->collect_downloads().size(), 2u);
}

TEST_F(RequestHandlingTest, AddsRefuseOtherLinksAndFoldersTheyMayNotUse) {
  const fs::path target = folder / "Films";
  fs::create_directories(target);
  struct Case {
    std::string url;
    std::optional<std::string> folder;
    std::string message;
  };
  // Blanks around a folder are trimmed before it is checked and quoted: space, tab, /usr and
  // newline give the message for /usr. Https fails like ftp, since the scheme is compared with its
  // case.
  const Case cases[] = {
      {"ftp://a/f.zip", std::nullopt, "Only http(s) links can be added."},
      {"Https://a/f.zip", std::nullopt, "Only http(s) links can be added."},
      {"https://a/f.zip", "/usr", "Velmora doesn't save into system or program folders: /usr"},
      {"https://a/f.zip", " \t/usr\n", "Velmora doesn't save into system or program folders: /usr"},
      {"https://a/f.zip", ".", "Velmora doesn't save into system or program folders: ."},
      {"https://a/f.zip", "no-such-folder", "The folder doesn't exist: no-such-folder"},
      {"https://a/f.zip", (folder / "gone").string(),
       "The folder doesn't exist: " + (folder / "gone").string()},
  };
  for (const Case& c : cases) {
    // Both values of start must be refused alike, so the checks come before the choice between the
    // window and a download.
    for (bool start : {false, true}) {
      EXPECT_EQ(answer(Add{1, c.url, c.folder, start}),
                FromApp(ErrorReply{1, "bad_request", c.message}))
          << c.url << " " << c.folder.value_or("-");
    }
  }
  EXPECT_THAT(hook_calls(), IsEmpty());

  // Without start the link goes to the window, whatever good folder came with it.
  for (std::optional<std::string> good :
       {std::optional<std::string>(), std::optional<std::string>("  "),
        std::optional<std::string>(target.string())}) {
    // A folder of blanks counts as none given. The folder leaves no trace in the hook call, which
    // is the same for all three.
    EXPECT_EQ(answer(Add{2, "http://", good, false}), FromApp(Opened{2}));
  }
  EXPECT_THAT(hook_calls(), ElementsAre("open http://", "open http://", "open http://"));
}

TEST_F(RequestHandlingTest, AddWithStartTakesTheFirstChoiceIntoTheFolder) {
  ManagerParts::settings(*manager).lock()->max_concurrent = 0;
  const fs::path target = folder / "Films";
  fs::create_directories(target);

  const Started plain = answer_as<Started>(Add{1, plain_file(), target.string(), true});
  EXPECT_TRUE(watched_when_announced(plain.download_id));
  EXPECT_EQ(manager->get_download_info(plain.download_id)->dir, target.string());
  // A repeat is added again.
  EXPECT_NE(answer_as<Started>(Add{2, plain_file(), target.string(), true}).download_id,
            plain.download_id);

  // The page offers v1080 first and mp3 second, and the label 1080p shows that the first was
  // taken.
  const Started media_add = answer_as<Started>(Add{3, page("options"), std::nullopt, true});
  EXPECT_EQ(manager->get_download_info(media_add.download_id)->label, "1080p");

  // A list of entries is not added by itself: the window gets the link and the client gets Opened
  // instead of Started.
  EXPECT_EQ(answer(Add{4, page("list"), std::nullopt, true}), FromApp(Opened{4}));
  EXPECT_THAT(hook_calls(), ElementsAre("open " + page("list")));
  // Two different failures: here the probe finds nothing to offer, below the probe itself fails
  // and its text is passed on.
  EXPECT_EQ(answer(Add{5, page("nothing"), std::nullopt, true}),
            FromApp(ErrorReply{5, "error", "Nothing to download at that link."}));
  EXPECT_EQ(answer(Add{6, page("none-at-all"), std::nullopt, true}),
            FromApp(ErrorReply{6, "error", "no media here"}));
}

}  // namespace
}  // namespace velmora::ipc
