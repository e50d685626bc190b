// Subscriptions through the Manager's link probe with the yt-dlp engine and the fake yt-dlp: the
// followed pages are loopback web pages whose listings (and items) the fake answers per link.
// New downloads go to a queue that is not running, so no media job starts.

#include "subscriptions/subscription_check.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "core/json/writer.h"
#include "manager/manager_parts.h"
#include "manager/probe_url.h"
#include "media/ytdlp_media_engine.h"
#include "subscriptions/subscription_add.h"
#include "unit/manager/loopback_manager_fixture.h"
#include "unit/media/media_scenarios.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::string_view later_queue = "later";

// One entry of a faked listing. Its url is written into the page's list and is also the link under
// which serve_listing scripts the item's own answer.
struct Item {
  std::string url;
  std::string title;
};

// yt-dlp's flat listing of a page.
std::string listing_json(std::string_view title, std::string_view page,
                         const std::vector<Item>& items) {
  json::Writer w;
  w.begin_object().field("_type", "playlist").field("id", "PL").field("title", title);
  w.field("webpage_url", page).field("extractor_key", "VideositeTab");
  w.key("entries").begin_array();
  for (const Item& item : items) {
    // An entry of type `url` is a reference without formats, so a check has to probe the item
    // itself before it can add a download.
    w.begin_object().field("_type", "url").field("url", item.url).field("title", item.title);
    w.end_object();
  }
  w.end_array().end_object();
  return w.take();
}

// yt-dlp's description of one video with a 360p and a 720p format.
std::string video_json(std::string_view page, std::string_view title) {
  json::Writer w;
  w.begin_object().field("_type", "video").field("id", title).field("title", title);
  w.field("webpage_url", page).field("extractor_key", "Videosite").field("duration", 10.0);
  w.key("formats").begin_array();
  for (std::uint32_t height : {360u, 720u}) {
    w.begin_object().field("format_id", std::to_string(height)).field("ext", "mp4");
    w.field("vcodec", "avc1.4d401e").field("acodec", "mp4a.40.2").field("height", height);
    w.field("protocol", "https").field("url", fmt::format("https://cdn.example/{}.mp4", height));
    w.end_object();
  }
  w.end_array().end_object();
  return w.take();
}

// Joins a Manager whose yt-dlp engine runs the fake with a subscription list that starts empty.
// Tests script the fake, check, and then compare what `state` and the Manager's downloads hold.
class SubscriptionCheckTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override {
    env.set("TMPDIR", temp.path().string());
    MediaToolSetup tools = test::quick_media_tools();
    // The value is copied into the engine's tools here, so a derived fixture has to change
    // run_limit before SetUp runs.
    tools.timings.run_limit = run_limit;
    ManagerSetup setup = base_setup();
    setup.media_engine = make_ytdlp_media_engine(tools);
    start_manager(std::move(setup));
    fs::create_directories(downloads());
    ManagerParts::settings(*manager).lock()->queues.push_back(
        Queue{std::string(later_queue), "Later", {}, WhenDoneAction::nothing});
    state = std::make_shared<SubscriptionState>(manager, std::vector<Subscription>{});
  }

  fs::path downloads() const { return folder / "Downloads"; }

  // A loopback web page; its listing or video comes from the fake.
  std::string page(std::string_view name) const {
    // The name goes into the query, so different names give different links and the same name
    // gives the same link again.
    return server.url(fmt::format("/file?type=text/html&size=10&page={}", name));
  }
  // Both ends count: items("v", 1, 2) gives "v 1" at page("v-1") and "v 2" at page("v-2"). A
  // larger `to` keeps the earlier links, which is how a listing grows.
  std::vector<Item> items(std::string_view channel, int from, int to) const {
    std::vector<Item> made;
    for (int i = from; i <= to; ++i)
      made.push_back({page(fmt::format("{}-{}", channel, i)), fmt::format("{} {}", channel, i)});
    return made;
  }

  // The fake lists `list` for `link` and answers each item's own probe with its video.
  void serve_listing(const std::string& link, std::string_view title,
                     const std::vector<Item>& list) {
    // Picks the link that the next print is for. The old answer has to go first, because tests
    // call this again for the same page to replace its listing.
    fake.on_link(link).clear();
    fake.print(listing_json(title, link, list));
    for (const Item& item : list) {
      // Going on here would clear the listing that was just printed for the same link.
      if (item.url == link) continue;  // an item that is the page itself: see on_link(link, n)
      fake.on_link(item.url).clear();
      fake.print(video_json(item.url, item.title));
    }
    // Ends the scripting of single links: an answer printed after this is for links that have none
    // of their own.
    fake.on_every_link();
  }

  // Asks for a six-hour interval on the queue that isn't running. If the add is refused, the
  // expectation fails and the test goes on with an empty view instead of throwing.
  SubscriptionView follow(const std::string& link, bool folder = false) {
    auto view = subscription_add(*state, {link, "best", 6, folder, std::string(later_queue)});
    EXPECT_TRUE(view.has_value()) << view.error();
    return view.value_or(SubscriptionView{});
  }

  Subscription stored(const std::string& id) const { return state->find(id).value(); }

  // The titles of the downloads, oldest first.
  std::vector<std::string> download_titles() const {
    // The Manager hands out the newest download first, so putting each title at the front turns
    // the order round.
    std::vector<std::string> titles;
    for (const DownloadInfo& info : manager->collect_downloads())
      titles.insert(titles.begin(), info.title);
    return titles;
  }

  // Copies the job while the downloads are locked. std::get throws if the download holds another
  // kind of job, so this also proves that the check made a media job.
  MediaJob job_of(const DownloadInfo& info) const {
    return std::get<MediaJob>(ManagerParts::downloads(*manager).lock()->at(info.id).job);
  }

  std::chrono::milliseconds run_limit = 10s;
  test::TempFolder temp;
  test::ScopedEnv env;
  test::FakeYtdlp fake{VELMORA_FAKE_YTDLP};
  std::shared_ptr<SubscriptionState> state;
};

// Following the page remembers its 2 items. With 5 listed, the unseen ones are taken from the end:
// v 5, v 4, v 3. Each key goes to the front of `seen`, so that list reads the other way round:
// v-3, v-4, v-5, then the two old ones.
TEST_F(SubscriptionCheckTest, EachCheckQueuesTheUnseenItemsOfAGrowingListingLastListedFirst) {
  const std::string channel = page("chan");
  serve_listing(channel, "Chan", items("v", 1, 2));
  const SubscriptionView added = follow(channel);
  EXPECT_EQ(added.known, 2u);
  EXPECT_EQ(added.subscription.title, "Chan");
  EXPECT_EQ(added.subscription.last_check, static_cast<std::uint64_t>(start_ms));
  EXPECT_TRUE(manager->collect_downloads().empty()) << "what is there now is only remembered";
  const std::string id = added.subscription.id;

  serve_listing(channel, "Chan", items("v", 1, 5));
  // One hour is less than the six-hour interval set by follow(): check_subscription runs whenever
  // it is called, and due_ids is what looks at intervals.
  clock.advance(1h);
  EXPECT_EQ(check_subscription(*state, id), 3u);
  EXPECT_THAT(download_titles(), ElementsAre("v 5", "v 4", "v 3"));
  for (const DownloadInfo& info : manager->collect_downloads()) {
    EXPECT_EQ(info.queue, later_queue);
    EXPECT_EQ(info.state, DownloadState::queued);
    EXPECT_EQ(job_of(info).dir, downloads()) << "folder off: no subfolder";
  }
  Subscription after = stored(id);
  EXPECT_THAT(std::vector(after.seen.begin(), after.seen.begin() + 3),
              ElementsAre(page("v-3"), page("v-4"), page("v-5")));
  EXPECT_EQ(after.seen.size(), 5u);
  EXPECT_EQ(after.last_check, static_cast<std::uint64_t>(start_ms + 3'600'000));
  EXPECT_EQ(after.last_found, 3u);
  EXPECT_EQ(after.total_found, 3u);
  EXPECT_EQ(after.error, std::nullopt);

  // The store holds what the state holds.
  const auto saved =
      read_subscription_list(manager->read_stored_setting(subscriptions_key).value_or(""));
  EXPECT_EQ(saved, std::vector<Subscription>{after});

  serve_listing(channel, "Chan", items("v", 1, 6));
  // The first check finds v 6 and the second nothing, so last_found is overwritten with 0 while
  // total_found stays at 3 + 1 = 4.
  EXPECT_EQ(check_subscription(*state, id), 1u);
  EXPECT_EQ(check_subscription(*state, id), 0u);
  after = stored(id);
  EXPECT_EQ(after.last_found, 0u);
  EXPECT_EQ(after.total_found, 4u);
  EXPECT_THAT(download_titles(), ElementsAre("v 5", "v 4", "v 3", "v 6"));
}

// The items are taken from the last: "Own page" and "new 3" are added, new-2 fails its probe, and
// new-1 turns out to be the video of new 3 and is refused. That makes 2 counted but 4 new keys,
// with new-1's in front because it was handled last.
TEST_F(SubscriptionCheckTest, ItemsThatFailOrAreListedAlreadyAreMarkedSeenButNotCounted) {
  const std::string playlist = page("playlist");
  serve_listing(playlist, "List", items("old", 1, 1));
  const std::string id = follow(playlist).subscription.id;

  // A listing with: a second link to a video already queued (the add refuses it), an item that
  // can't be probed, and an item whose link is the page's own, probed as an item of the page.
  std::vector<Item> list = items("old", 1, 1);
  const std::vector<Item> fresh = items("new", 1, 3);
  list.insert(list.end(), fresh.begin(), fresh.end());
  // The link can't tell this item from the page, so its seen key is made from the title.
  list.push_back({playlist, "Own page"});
  serve_listing(playlist, "List", list);
  fake.on_link(fresh[0].url).clear();
  fake.print(video_json(fresh[2].url, "new 3"));  // the same video as the last new item
  fake.on_link(fresh[1].url).clear();
  fake.print_error("ERROR: [generic] Video unavailable\n").exit_with(1);
  // 5 is the item's place in the listing, counted from 1: one old item, three new ones, then this.
  // Without a number the link still answers with the listing.
  fake.on_link(playlist, 5).print(video_json(page("own"), "Own page"));
  fake.on_every_link();

  EXPECT_EQ(check_subscription(*state, id), 2u);
  EXPECT_THAT(download_titles(), ElementsAre("Own page", "new 3"));
  const Subscription after = stored(id);
  EXPECT_THAT(std::vector(after.seen.begin(), after.seen.begin() + 4),
              ElementsAre(fresh[0].url, fresh[1].url, fresh[2].url, "title:Own page"));
  EXPECT_EQ(after.last_found, 2u);

  // This puts working answers back for new-1 and new-2, so the 0 comes from their seen keys and
  // not from failing once more.
  serve_listing(playlist, "List", list);
  EXPECT_EQ(check_subscription(*state, id), 0u) << "nothing is tried again";
}

// A failure moves last_check and sets `error`, but leaves last_found and total_found as the last
// good check set them, here 1 and 1. The next good check clears `error` even though it finds
// nothing new.
TEST_F(SubscriptionCheckTest, AFailedListingKeepsTheCountersAndTheNextCheckClearsItsError) {
  const std::string channel = page("flaky");
  serve_listing(channel, "Flaky", items("f", 1, 1));
  const std::string id = follow(channel).subscription.id;
  serve_listing(channel, "Flaky", items("f", 1, 2));
  ASSERT_EQ(check_subscription(*state, id), 1u);

  fake.on_link(channel).clear();
  fake.print_error("ERROR: [generic] HTTP Error 500\n").exit_with(1);
  clock.advance(1h);
  EXPECT_EQ(check_subscription(*state, id), std::unexpected(std::string("HTTP Error 500")));
  Subscription after = stored(id);
  EXPECT_EQ(after.error, "HTTP Error 500");
  EXPECT_EQ(after.last_check, static_cast<std::uint64_t>(start_ms + 3'600'000));
  EXPECT_EQ(after.last_found, 1u);
  EXPECT_EQ(after.total_found, 1u);

  serve_listing(channel, "Flaky", items("f", 1, 2));
  EXPECT_EQ(check_subscription(*state, id), 0u);
  EXPECT_EQ(stored(id).error, std::nullopt);
  // An unknown id is an error, while a check that finds nothing new returns 0.
  EXPECT_EQ(check_subscription(*state, "s404"), std::unexpected(std::string("Not found")));
}

// The limit is set in the constructor because SetUp, which hands it to the engine, runs after
// construction.
class HungListingTest : public SubscriptionCheckTest {
 protected:
  // Long enough for the lively check on a loaded machine; the hung one waits it out.
  HungListingTest() { run_limit = 15s; }
};

TEST_F(HungListingTest, AHungListingTimesOutWhileAnotherSubscriptionIsChecked) {
  const std::string hung = page("hung");
  const std::string lively = page("lively");
  serve_listing(hung, "Hung", items("h", 1, 1));
  serve_listing(lively, "Lively", items("l", 1, 1));
  const std::string hung_id = follow(hung).subscription.id;
  clock.advance(1ms);
  const std::string lively_id = follow(lively).subscription.id;

  fake.on_link(hung).clear();
  // The stalled run gives no answer, so it lasts until the engine's limit ends it.
  fake.stall();
  fake.on_every_link();
  serve_listing(lively, "Lively", items("l", 1, 3));
  // Counted before the thread starts; later, the hung run could already be in the number and the
  // wait below would see no increase.
  const std::size_t runs_before = fake.runs().size();
  // The check blocks until the limit, so it needs its own thread. The future's destructor waits
  // for that thread, so `hung_id` and `state` outlive it even if the assertion below leaves the
  // test early.
  auto hung_check =
      std::async(std::launch::async, [&] { return check_subscription(*state, hung_id); });
  ASSERT_TRUE(test::wait_until([&] { return fake.runs().size() > runs_before; }));

  // A call for a subscription that is already being checked returns 0 without waiting for the
  // running check.
  EXPECT_EQ(check_subscription(*state, hung_id), 0u) << "one check of a subscription at a time";
  EXPECT_EQ(check_subscription(*state, lively_id), 2u);
  // A zero wait just asks whether the check is still running, so the two checks above have to
  // finish within the 15 seconds of run_limit.
  EXPECT_EQ(hung_check.wait_for(0s), std::future_status::timeout)
      << "the other subscription did not wait for the hung listing";

  EXPECT_EQ(hung_check.get(), std::unexpected(std::string("The site took too long to answer.")));
  EXPECT_EQ(stored(hung_id).error, "The site took too long to answer.");
  EXPECT_EQ(stored(lively_id).last_found, 2u);
}

TEST_F(SubscriptionCheckTest, OtherProbesBetweenAnItemsProbeAndItsAddLoseNoItem) {
  const std::string channel = page("busy");
  serve_listing(channel, "Busy", items("b", 1, 1));
  const std::string id = follow(channel).subscription.id;
  serve_listing(channel, "Busy", items("b", 1, 4));
  fake.print(video_json(page("elsewhere"), "Elsewhere"));  // every other probe's answer

  // Each item's probe is followed by 25 probes of other links (the window, the pipe, a list
  // add), which push the item's result out of the probe cache before the check adds it.
  std::vector<std::string> evicted;
  // Wraps the real probe_link. The listing's probe passes through unchanged, and the crowding out
  // happens after the probes of the items.
  const SubscriptionProbe busy = [&](Manager& m, const std::string& probe_id, std::string_view link,
                                     std::optional<std::uint32_t> item) {
    auto probed = probe_link(m, probe_id, link, std::nullopt, item);
    if (link == channel) return probed;
    for (int i = 0; i < 25; ++i) {
      EXPECT_TRUE(probe_url(m, page(fmt::format("other-{}", i)), std::nullopt).has_value());
    }
    // clone_probe finds nothing once a result has left the cache. Noting the ids proves that the
    // test really made the situation it is about, whatever the size of the cache.
    if (!m.clone_probe(probe_id)) evicted.push_back(probe_id);
    return probed;
  };

  EXPECT_EQ(check_subscription(*state, id, busy), 3u);
  EXPECT_EQ(evicted.size(), 3u) << "every item's result had left the cache";
  EXPECT_THAT(download_titles(), ElementsAre("b 4", "b 3", "b 2"));
  EXPECT_EQ(stored(id).last_found, 3u);
}

TEST_F(SubscriptionCheckTest, AddingRefusesLinksFollowedAlreadyAndPagesThatAreNoList) {
  const std::string single = page("single");
  fake.on_link(single).print(video_json(single, "Just one"));
  fake.on_every_link();
  const SubscriptionRequest request{single, "best", 48, true, "main"};
  EXPECT_EQ(subscription_add(*state, request),
            std::unexpected(
                std::string("That link isn't a channel or playlist (it has no list of videos).")));
  for (std::string_view bad : {"ftp://example.com/list", "HTTPS://example.com/list", "  "}) {
    EXPECT_EQ(subscription_add(*state, {std::string(bad), "best", 6, true, "main"}),
              std::unexpected(std::string("Paste a channel or playlist link (http or https).")))
        << bad;
  }
  EXPECT_TRUE(state->views().empty()) << "nothing is stored on a refusal";

  const std::string channel = page("long");
  std::vector<Item> list = items("x", 1, 1);
  serve_listing(channel, std::string(250, 'T'), list);
  // This add succeeds and shows how its input is tidied: blanks around the link go, the
  // 250-character title is cut to 200, and 48 hours become 6.
  auto added = subscription_add(*state, {"  " + channel + " ", "mp3", 48, true, "main"});
  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_EQ(added->subscription.url, channel);
  EXPECT_EQ(added->subscription.title, std::string(200, 'T'));
  EXPECT_EQ(added->subscription.every_hours, 6u) << "48 hours is no interval of ours";
  EXPECT_EQ(added->subscription.id, fmt::format("s{}", start_ms));
  EXPECT_EQ(subscription_add(*state, {channel, "best", 6, true, "main"}),
            std::unexpected(std::string("You already follow this channel or playlist.")));

  // Two spellings of one channel of the video site are one subscription; the second is refused
  // before anything is probed.
  Subscription followed;
  followed.id = "s1";
  // Written in the normal form in which links are compared. The request below comes to the same
  // text: the host becomes `www` in lower case, the slash and query go, and `/videos` is added.
  followed.url = "https://www.youtube.com/@chan/videos";
  ASSERT_TRUE(state->append(followed).has_value());
  const std::size_t runs = fake.runs().size();
  EXPECT_EQ(
      subscription_add(*state, {"https://M.YouTube.com/@chan/?si=x", "best", 6, true, "main"}),
      std::unexpected(std::string("You already follow this channel or playlist.")));
  EXPECT_EQ(fake.runs().size(), runs);
}

// A listing and items of the check's own making, without yt-dlp: the listing names one new item
// whose video the probe answers at once.
class CannedSubscriptionTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override {
    start_manager(base_setup());
    fs::create_directories(downloads());
    ManagerParts::settings(*manager).lock()->queues.push_back(
        Queue{std::string(later_queue), "Later", {}, WhenDoneAction::nothing});
  }

  fs::path downloads() const { return folder / "Downloads"; }

  // The id is part of the link, so subscriptions with different ids have different items. With
  // `folder` on, the title becomes a subfolder name, and nothing is put in `seen`, so the item is
  // new.
  static Subscription subscription(std::string id, std::string title) {
    Subscription s;
    s.id = std::move(id);
    s.url = "https://video.example/" + s.id;
    s.title = std::move(title);
    s.quality = "best";
    s.folder = true;
    s.queue = std::string(later_queue);
    return s;
  }

  // The listing of every subscription is its own link followed by "/new"; that item's video
  // offers one 720p choice.
  static std::expected<ProbeResult, std::string> canned(Manager&, const std::string& probe_id,
                                                        std::string_view link,
                                                        std::optional<std::uint32_t>) {
    ProbeResult result;
    result.probe_id = probe_id;
    result.url = std::string(link);
    result.title = "Video";
    // A link such as `.../s1` is a listing that names `.../s1/new`; probing that second link falls
    // through to the single video below.
    if (!link.ends_with("/new")) {
      result.entries.push_back({1, std::string(link) + "/new", "New", {}, {}});
      return result;
    }
    ProbeOption option;
    option.id = "v720";
    option.label = "720p";
    option.ext = "mp4";
    option.height = 720;
    result.options.push_back(option);
    return result;
  }

  std::vector<DownloadInfo> downloads_of(std::string_view url) const {
    std::vector<DownloadInfo> found;
    for (const DownloadInfo& info : manager->collect_downloads())
      if (info.url == url) found.push_back(info);
    return found;
  }
};

TEST_F(CannedSubscriptionTest, FolderNamesFromRemoteTitlesStayInsideTheDownloadFolder) {
  // The slash, backslash, colon, question mark and tab become `_`, and leading dots go: `../x`
  // gives `_x`, while the inner dots of `a/../../b` stay. `CON`, a device name on Windows, gets a
  // `_` in front. An empty result means the download folder itself.
  const std::pair<std::string, std::string> cases[] = {
      {"../x", "_x"},
      {"/etc", "_etc"},
      {"..", ""},
      {".", ""},
      {"   ", ""},
      {"a/../../b", "a_.._.._b"},
      {"..\\..\\Windows", "_.._Windows"},
      {"C:\\Users", "C__Users"},
      {"CON", "_CON"},
      {"Tab\there?", "Tab_here_"},
      {"Chan · Vidéos", "Chan · Vidéos"},
  };
  std::vector<Subscription> list;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    list.push_back(subscription(fmt::format("s{}", i + 1), cases[i].first));
  SubscriptionState state(manager, list);

  const fs::path inside = fs::weakly_canonical(downloads());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [title, name] = cases[i];
    ASSERT_EQ(check_subscription(state, list[i].id, canned), 1u) << title;
    const auto added = downloads_of(list[i].url + "/new");
    ASSERT_EQ(added.size(), 1u) << title;
    const fs::path dir =
        std::get<MediaJob>(ManagerParts::downloads(*manager).lock()->at(added[0].id).job).dir;
    EXPECT_EQ(dir, name.empty() ? downloads() : downloads() / name) << title;
    const fs::path real = fs::weakly_canonical(dir);
    // Both paths are resolved first, so links and `..` can't mislead the comparison. rfind from
    // position 0 looks at the start alone, so 0 means that the real path begins with the download
    // folder.
    EXPECT_EQ(real.string().rfind(inside.string(), 0), 0u) << title << " made " << real;
    EXPECT_TRUE(fs::is_directory(dir)) << title;
  }
  // This is where `../x` would have led if it had been used as a path.
  EXPECT_FALSE(fs::exists(folder / "x"));
}

TEST_F(CannedSubscriptionTest, AFullSeenListDropsItsOldestKeyForEachNewOne) {
  Subscription full = subscription("s1", "Full");
  // Counts down because `seen` is newest first: `old-1` is the oldest and sits at the back. The
  // new key goes to the front and pushes it out, so `old-2` becomes the last and the size stays
  // the same.
  for (std::size_t i = max_seen_keys; i > 0; --i)
    full.seen.push_back(fmt::format("old-{}", i));
  SubscriptionState state(manager, {full});

  ASSERT_EQ(check_subscription(state, "s1", canned), 1u);
  const Subscription after = state.find("s1").value();
  ASSERT_EQ(after.seen.size(), max_seen_keys);
  EXPECT_EQ(after.seen.front(), full.url + "/new");
  EXPECT_EQ(after.seen[1], fmt::format("old-{}", max_seen_keys));
  EXPECT_EQ(after.seen.back(), "old-2") << "the oldest key made room";
}

}  // namespace
}  // namespace velmora
