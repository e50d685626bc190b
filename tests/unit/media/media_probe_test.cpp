/*
 * Checks a probe from both sides: the command line, environment and cookie file that yt-dlp is
 * given, and the result or one-sentence error made from its answer. Tests script the fake yt-dlp,
 * call `probe()` and then read the runs the fake recorded. The fixture points TMPDIR at a folder
 * of its own, so a cookie file left behind shows up when the test ends. Network settings and the
 * spawn hook are set through free functions and outlive the fixture's members: the fixture clears
 * the settings, while a test that sets the hook clears it itself.
 */
#include "media/media_probe.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "manager/sidecar_net_settings.h"
#include "unit/media/media_scenarios.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const MediaToolSetup quick = test::quick_media_tools();

// Between them the two cookies cover both forms of each field that varies in the cookie file:
// domain with and without a leading dot, path given and empty, secure or not, expiry given and
// missing.
const std::vector<Cookie> two_cookies{{"sid", "1", ".video.example", "/", true, 1.9e9},
                                      {"pref", "hd", "video.example", "", false, std::nullopt}};

std::string fixture_text(std::string_view name) {
  return test::read_whole_file(std::string(VELMORA_MEDIA_FIXTURES) + "/" + std::string(name));
}

class MediaProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { env.set("TMPDIR", temp.path().string()); }
  void TearDown() override {
    // The settings are not part of the fixture, so a proxy set by one test would otherwise still
    // apply to the next.
    set_sidecar_net_settings({});
    // However the probe ended, its cookie file is gone.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }

  MediaProbeRequest request(std::string link = "https://video.example/watch?v=abc123") const {
    MediaProbeRequest r;
    r.link = std::move(link);
    // `own_args()` builds its expected prefix from this same folder, so the two must change
    // together.
    r.cache_dir = "/cache/yt-dlp";
    r.probe_id = "p1";
    return r;
  }

  std::expected<ProbeResult, std::string> probe(const MediaProbeRequest& r) {
    // This control is never cancelled; a test that has to cancel uses StalledProbe, which lets it
    // reach the control while the probe runs.
    JobControl control;
    return run_probe(r, control, quick);
  }

  // Answers with `document` as yt-dlp's output.
  std::expected<ProbeResult, std::string> probe_output(std::string_view document) {
    // The document goes into the fake's folder, not `temp`, because `temp` has to be empty at the
    // end of the test.
    const auto file = fake.folder() / "output.json";
    test::write_whole_file(file, document);
    fake.clear();
    fake.print_file(file);
    return probe(request());
  }

  // The arguments of the last run after the common ones.
  std::vector<std::string> own_args() const {
    std::vector<std::string> args = fake.runs().back().args;
    // Counted anew on each call, since the common arguments grow with the network settings in
    // force, for example by a `--user-agent` pair.
    const std::size_t common = build_ytdlp_common_args("/cache/yt-dlp").size();
    EXPECT_THAT(std::vector(args.begin(), args.begin() + common),
                ElementsAreArray(build_ytdlp_common_args("/cache/yt-dlp")));
    return {args.begin() + common, args.end()};
  }

  // Members are destroyed in reverse order, so this folder outlives both `env` and `fake`.
  test::TempFolder temp;
  test::ScopedEnv env;
  test::FakeYtdlp fake{VELMORA_FAKE_YTDLP};
};

TEST_F(MediaProbeTest, TheCommandLineFollowsReferrerCookiesAndItem) {
  fake.print(fixture_text("video.json"));
  // The white space around the link must be gone from the argument checked below.
  MediaProbeRequest with_context = request(" \n https://video.example/watch?v=abc123\t");
  with_context.referer = "https://pages.example/list";
  with_context.cookies = two_cookies;
  ASSERT_TRUE(probe(with_context).has_value());
  const test::FakeRun run = fake.runs().back();
  // The fake notes the file's path, mode and text while it runs; the file itself no longer exists
  // once `probe()` has returned.
  ASSERT_TRUE(run.cookie_file.has_value());
  const std::string cookies = run.cookie_file->path;
  // The `--` ends the options, so a link can't be read as one. `--flat-playlist` lists a
  // playlist's entries without opening each of them; a request for one item has `--playlist-items`
  // in its place.
  EXPECT_THAT(own_args(), ElementsAreArray({"-J", "--referer", "https://pages.example/list",
                                            "--cookies", cookies.c_str(), "--flat-playlist", "--",
                                            "https://video.example/watch?v=abc123"}));
  EXPECT_EQ(std::filesystem::path(cookies).parent_path(), temp.path());
  EXPECT_EQ(run.cookie_file->mode, 0600);
  // The leading dot gives TRUE in the second column. For the second cookie the empty path becomes
  // `/` and the missing expiry 0, which marks a session cookie.
  EXPECT_EQ(run.cookie_file->text,
            "# Netscape HTTP Cookie File\n"
            ".video.example\tTRUE\t/\tTRUE\t1900000000\tsid\t1\n"
            "video.example\tFALSE\t/\tFALSE\t0\tpref\thd\n");
  EXPECT_TRUE(run.stdin_null);
  // yt-dlp leads a process group of its own, so one signal to the group can reach its children as
  // well.
  EXPECT_EQ(run.pgid, run.pid);
  EXPECT_EQ(run.env_value("PYTHONIOENCODING"), "utf-8");
  EXPECT_EQ(run.env_value("PYTHONUTF8"), "1");

  MediaProbeRequest item = request();
  item.item = 12;
  ASSERT_TRUE(probe(item).has_value());
  EXPECT_THAT(own_args(), ElementsAreArray({"-J", "--playlist-items", "12", "--",
                                            "https://video.example/watch?v=abc123"}));
  EXPECT_FALSE(fake.runs().back().cookie_file.has_value());
  // Zero is a given item like 12 and is passed on; only an unset item leaves the option out.
  item.item = 0;
  ASSERT_TRUE(probe(item).has_value());
  EXPECT_THAT(own_args(), ElementsAreArray({"-J", "--playlist-items", "0", "--",
                                            "https://video.example/watch?v=abc123"}));
}

TEST_F(MediaProbeTest, TheToolsNetworkSettingsReachYtdlp) {
  fake.print(fixture_text("video.json"));
  env.set("http_proxy", "http://desktop.proxy:8080").set("no_proxy", "video.example");

  // The proxy setting has to replace the desktop's proxy in both spellings. `no_proxy` has to go
  // too, or its entry for video.example would let this very link bypass the proxy.
  set_sidecar_net_settings({"socks5h://u:p@proxy.local:1080", "Agent/7", false, false});
  ASSERT_TRUE(probe(request()).has_value());
  test::FakeRun run = fake.runs().back();
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"})
    EXPECT_EQ(run.env_value(name), "socks5h://u:p@proxy.local:1080") << name;
  EXPECT_EQ(run.env_value("no_proxy"), std::nullopt);
  const std::vector<std::string> args = run.args;
  // The proxy link holds a user name and password, and arguments show up in process lists, so it
  // travels in the environment only.
  EXPECT_EQ(std::ranges::count(args, "--proxy"), 0);
  // Counted while the agent is set, so the last two common arguments are the `--user-agent` pair.
  // The probe's own four are `-J`, `--flat-playlist`, `--` and the link.
  const std::size_t common = build_ytdlp_common_args("/cache").size();
  ASSERT_GE(args.size(), common + 4);
  EXPECT_EQ(args[common - 2], "--user-agent");
  EXPECT_EQ(args[common - 1], "Agent/7");

  set_sidecar_net_settings({std::nullopt, std::nullopt, true, false});
  ASSERT_TRUE(probe(request()).has_value());
  run = fake.runs().back();
  EXPECT_EQ(run.env_value("http_proxy"), std::nullopt);
  EXPECT_EQ(run.env_value("HTTP_PROXY"), std::nullopt);
  // `common` still fits: this setting adds a `--proxy` pair where the agent pair stood. An empty
  // `--proxy` tells yt-dlp to connect directly.
  EXPECT_EQ(run.args[common - 2], "--proxy");
  EXPECT_EQ(run.args[common - 1], "");

  // With no settings at all, the desktop's own proxy variables pass through untouched.
  set_sidecar_net_settings({});
  ASSERT_TRUE(probe(request()).has_value());
  EXPECT_EQ(fake.runs().back().env_value("http_proxy"), "http://desktop.proxy:8080");

  // A proxy setting that can't be used starts nothing and writes no cookie file.
  set_sidecar_net_settings({std::nullopt, std::nullopt, false, true});
  const std::size_t runs = fake.runs().size();
  MediaProbeRequest with_cookies = request();
  with_cookies.cookies = two_cookies;
  EXPECT_EQ(probe(with_cookies),
            std::unexpected(std::string(
                "The proxy server in the proxy setting can't be used. Check its host and port.")));
  EXPECT_EQ(fake.runs().size(), runs);
}

TEST_F(MediaProbeTest, WhatYtdlpAnswersBecomesAResultOrOneSentence) {
  const std::string video = fixture_text("video.json");
  struct Case {
    std::string name;
    std::string out;
    std::string err;
    int exit = 0;
    std::string answer;  // empty: a result; else the start of the sentence
  };
  // These two sit on either side of the nesting limit: 128 arrays are refused for their type, 129
  // for their depth. Depth must therefore win over type, although the outermost bracket is already
  // the wrong type.
  std::string deep_129(129, '[');
  deep_129 += std::string(129, ']');
  std::string deep_128(128, '[');
  deep_128 += std::string(128, ']');
  // In the failed run the exit code outweighs a complete document on standard output, and the
  // sentence is the ERROR line without its `[site] abc123:` prefix.
  const Case cases[] = {
      {"document and a line feed", video + "\n", "", 0, ""},
      {"failed run", video, "WARNING: x\nERROR: [site] abc123: Video unavailable\n", 1,
       "Video unavailable"},
      {"nothing", "", "", 0,
       "Unexpected yt-dlp output: EOF while parsing a value at line 1 column 0"},
      {"not JSON", "<html>sorry</html>", "", 0,
       "Unexpected yt-dlp output: expected value at line 1"},
      {"cut short", video.substr(0, video.size() / 2), "", 0,
       "Unexpected yt-dlp output: EOF while parsing"},
      {"two documents", video + video, "", 0, "Unexpected yt-dlp output: trailing characters"},
      {"wrong type", R"({"formats": [{"format_id": "a", "height": "720"}]})", "", 0,
       "Unexpected yt-dlp output: invalid type: string \"720\", expected u32"},
      {"128 levels", deep_128, "", 0,
       "Unexpected yt-dlp output: invalid type: sequence, expected struct RawInfo"},
      {"129 levels", deep_129, "", 0, "Unexpected yt-dlp output: recursion limit exceeded"},
      {"invalid UTF-8", "{\"title\": \"\xff\"}", "", 0, "Unexpected yt-dlp output: "},
      {"no formats", R"({"title": "x"})", "", 0, "No downloadable media found at this link."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = fake.folder() / "output";
    test::write_whole_file(file, c.out);
    fake.clear();
    fake.print_file(file).print_error(c.err).exit_with(c.exit);
    MediaProbeRequest with_cookies = request();
    with_cookies.cookies = two_cookies;
    auto answer = probe(with_cookies);
    if (c.answer.empty()) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      // Only the first case expects a result, so 5 is the number of choices in video.json.
      EXPECT_EQ(answer->options.size(), 5u);
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_THAT(answer.error(), StartsWith(c.answer));
    }
    // Checked here as well as at the end of the test, so that a failure names the case that left
    // the file.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
}

TEST_F(MediaProbeTest, LargeAnswersAreReadWhole) {
  // 50 MiB of foreign data around a sound description.
  std::string video = fixture_text("video.json");
  // Position 1 is just inside the opening brace, so the padding becomes the first member and the
  // fixture must start with `{`.
  video.insert(1, fmt::format("\"padding\": \"{}\", ", std::string(50u << 20, 'x')));
  auto padded = probe_output(video);
  ASSERT_TRUE(padded.has_value()) << padded.error();
  EXPECT_EQ(padded->title, "A Test Clip");

  std::string many = R"({"_type": "playlist", "title": "Channel", "entries": [)";
  for (int i = 1; i <= 5000; ++i) {
    if (i > 1) many += ",";
    many +=
        fmt::format(R"({{"url": "https://video.example/watch?v={}", "title": "Item {}"}})", i, i);
  }
  many += "]}";
  auto listing = probe_output(many);
  ASSERT_TRUE(listing.has_value()) << listing.error();
  // Of the 5000 entries the first 300 are kept, in their order.
  EXPECT_EQ(listing->entries.size(), 300u);
  EXPECT_EQ(listing->entries.back().title, "Item 300");

  // Parsing has to stop at the nesting limit; descending once for each of these 52,428,800
  // brackets would exhaust the stack.
  auto flood = probe_output(std::string(50u << 20, '['));
  ASSERT_FALSE(flood.has_value());
  EXPECT_THAT(flood.error(), StartsWith("Unexpected yt-dlp output: recursion limit exceeded"));
}

TEST_F(MediaProbeTest, AnItemOfAListingStandsForTheDocument) {
  const std::string listing = R"({"_type": "playlist", "entries": [)" + fixture_text("video.json") +
                              R"(, {"id": "second"}]})";
  MediaProbeRequest item = request("https://video.example/playlist?list=PL1");
  // The answer has two entries, yet item 3 resolves to the first: the number chooses within the
  // site's playlist, through yt-dlp's option, and is not an index into the answer.
  item.item = 3;

  fake.print(listing);
  auto entry = probe(item);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(entry->title, "A Test Clip");
  // The result keeps the playlist's link and the item number together rather than taking the
  // entry's own link.
  EXPECT_EQ(entry->url, "https://video.example/playlist?list=PL1");
  EXPECT_EQ(entry->item, 3u);

  // A bare video document, with no listing around it, is accepted for an item too.
  fake.clear();
  fake.print(fixture_text("video.json"));
  auto single = probe(item);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->url, "https://video.example/playlist?list=PL1");
  EXPECT_EQ(single->item, 3u);

  // No entries, a missing list and a list of the wrong type all end in the same sentence, not in a
  // parse error.
  for (const char* empty : {R"({"_type": "playlist", "entries": []})", R"({"_type": "playlist"})",
                            R"({"_type": "playlist", "entries": {}})"}) {
    fake.clear();
    fake.print(empty);
    EXPECT_EQ(probe(item), std::unexpected(std::string("That item could not be opened.")));
  }

  // Without an item, a listing keeps its own link and no item.
  fake.clear();
  fake.print(fixture_text("playlist.json"));
  auto whole = probe(request("https://video.example/playlist?list=PL1"));
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->entries.size(), 3u);
  EXPECT_FALSE(whole->item.has_value());
}

TEST_F(MediaProbeTest, OnlyHttpLinksAreProbed) {
  for (const char* link : {"HTTP://video.example/", "ftp://video.example/", "video.example", ""}) {
    EXPECT_EQ(probe(request(link)),
              std::unexpected(std::string("Enter a link starting with http:// or https://")));
  }
  EXPECT_TRUE(fake.runs().empty());
}

TEST_F(MediaProbeTest, ARefusedStartIsTriedOnceMoreAfterAPause) {
  fake.print(fixture_text("video.json"));
  build_ytdlp_common_args("/cache");  // yt-dlp's options are asked once, before the refusals
  std::vector<std::chrono::steady_clock::time_point> tries;
  int refusals = 1;
  // The hook's return value stands for the error of the start, and 0 lets it go ahead. With
  // `refusals` at 1 the first try gets EPERM and the second runs.
  set_spawn_hook([&](const std::filesystem::path&, std::span<const std::string>) {
    tries.push_back(std::chrono::steady_clock::now());
    return refusals-- > 0 ? EPERM : 0;
  });
  EXPECT_TRUE(probe(request()).has_value());
  ASSERT_EQ(tries.size(), 2u);
  EXPECT_GE(tries[1] - tries[0], quick.timings.refused_start_retry);

  tries.clear();
  // Two refusals use up both tries, so the probe fails, and the count below shows that there is no
  // third.
  refusals = 2;
  MediaProbeRequest with_cookies = request();
  with_cookies.cookies = two_cookies;
  EXPECT_EQ(
      probe(with_cookies),
      std::unexpected(std::string(
          "The system's security policy blocked yt-dlp, a part of Velmora. Wait a minute and "
          "try again; if it keeps happening, reinstall Velmora from https://get.velmora.test/ "
          "or use Help \u2192 Report a problem.")));
  EXPECT_EQ(tries.size(), 2u);
  // The hook refers to locals of this test and must be gone before they are.
  set_spawn_hook({});

  // A missing program is reported by its system error, not as a block by the security policy.
  std::filesystem::remove(fake.tools_dir() / "yt-dlp" / "yt-dlp.exe");
  EXPECT_EQ(probe(request()),
            std::unexpected(std::string("Could not start yt-dlp: No such file or directory")));
}

TEST_F(MediaProbeTest, CookiesThatCantBeWrittenStopTheProbeBeforeYtdlp) {
  // The folder is never created, so opening the cookie file there fails.
  env.set("TMPDIR", (temp / "missing").string());
  MediaProbeRequest with_cookies = request();
  with_cookies.cookies = two_cookies;
  EXPECT_EQ(probe(with_cookies),
            std::unexpected(std::string("Couldn't pass cookies: No such file or directory")));
  EXPECT_TRUE(fake.runs().empty());
}

// Runs a probe with cookies on a thread of its own against a yt-dlp that never ends.
class StalledProbe {
 public:
  // The thread holds `this`, so the object has to stay where it was built.
  StalledProbe(MediaProbeRequest request, MediaToolSetup setup)
      : thread_([this, request = std::move(request), setup] {
          answer_ = run_probe(request, control_, setup);
        }) {}
  ~StalledProbe() {
    // A failed ASSERT leaves the test before `answer()` has joined, and destroying a joinable
    // std::thread ends the whole program.
    if (thread_.joinable()) thread_.join();
  }
  JobControl& control() { return control_; }
  std::expected<ProbeResult, std::string> answer() {
    // After the join `answer_` can be read without a lock. A second call would throw, as the
    // thread is no longer joinable.
    thread_.join();
    return answer_;
  }

 private:
  JobControl control_;
  std::expected<ProbeResult, std::string> answer_;
  // Declared last, so that `control_` and `answer_` exist before the thread starts using them.
  std::thread thread_;
};

TEST_F(MediaProbeTest, ACancelOrTheTimeLimitEndsYtdlpItsChildrenAndTheCookieFile) {
  fake.spawn_grandchild().stall();
  MediaProbeRequest with_cookies = request();
  with_cookies.cookies = two_cookies;
  {
    StalledProbe stalled(with_cookies, quick);
    // Waiting for both processes makes sure the cancel hits a running yt-dlp with a child, not one
    // still starting.
    auto run = fake.wait_for_run();
    auto grandchild = fake.wait_for_grandchild();
    ASSERT_TRUE(run && grandchild);
    EXPECT_TRUE(std::filesystem::exists(run->cookie_file->path));
    stalled.control().kill_job();
    EXPECT_FALSE(stalled.answer().has_value());
    EXPECT_FALSE(std::filesystem::exists(run->cookie_file->path));
    // A killed process may take a moment to disappear, hence the polling.
    EXPECT_TRUE(test::wait_until([&] { return test::process_gone(run->pid); }));
    EXPECT_TRUE(test::wait_until([&] { return test::process_gone(*grandchild); }));
  }
  // Without this the waits below would be met by the first run's records and return process ids
  // that are already gone.
  std::filesystem::remove_all(fake.folder() / "records");
  std::filesystem::create_directories(fake.folder() / "records");
  std::filesystem::remove(fake.folder() / "grandchild.pid");
  {
    MediaToolSetup limited = quick;
    limited.timings.run_limit = 2s;  // room for the fake and its child to start on a loaded machine
    StalledProbe stalled(with_cookies, limited);
    auto run = fake.wait_for_run();
    auto grandchild = fake.wait_for_grandchild();
    ASSERT_TRUE(run && grandchild);
    EXPECT_EQ(stalled.answer(), std::unexpected(std::string("The site took too long to answer.")));
    EXPECT_TRUE(test::wait_until([&] { return test::process_gone(run->pid); }));
    EXPECT_TRUE(test::wait_until([&] { return test::process_gone(*grandchild); }));
  }
}

}  // namespace
}  // namespace velmora
