/*
 * Exercises add_from_probe, which turns a stored probe result and a request into a job and a
 * record in the manager's list. The fixture stores one file probe and one media probe, and the
 * tests vary the request, the settings, the folders on disk or the existing rows, then read back
 * the reply, the list, the stored record and the job. Most tests set the concurrency limit to 0
 * first, so that an added download stays queued and can be inspected before any engine runs.
 */
#include "manager/add_download.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "manager/lock_rank.h"
#include "manager/manager_parts.h"
#include "manager/probe_url.h"
#include "manager/request_headers.h"
#include "runner_fixture.h"
#include "support/scoped_env.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view film_link = "https://example.com/film.mp4";
constexpr std::string_view list_link = "https://video.example.com/list/7";

class AddDownloadTest : public test::RunnerFixture {
 protected:
  // The base set-up runs first because the manager used here comes from it. The Downloads folder
  // has to exist before any add without a folder of its own, since a missing one is refused rather
  // than created.
  void SetUp() override {
    RunnerFixture::SetUp();
    fs::create_directories(downloads_dir());
    manager->store_probe(file_probe("pf"));
    manager->store_probe(media_probe("pm"));
  }

  fs::path downloads_dir() const { return folder / "Downloads"; }

  static ProbeResult file_probe(std::string probe_id, std::string name = "film.mp4",
                                std::string link = std::string(film_link)) {
    FileProbe file;
    file.total = 1000;
    file.validator = Validator{ETag{"\"v1\""}};
    // The address to fetch differs from the link on purpose, so that a test can tell which of the
    // two ended up in the job and which in the record. It is built before the link is moved from
    // below.
    file.fetch_url = link + "?cdn=1";
    file.file_name = std::move(name);
    file.content_type = "video/mp4";
    file.ranges = true;
    return plain_file_result(std::move(probe_id), std::move(link), std::move(file));
  }

  static ProbeOption choice(std::string id, MediaKind kind, std::string label, std::string ext) {
    ProbeOption option;
    // Reads the id before the next line moves it away. For "mp3" the selector differs from the id,
    // which lets the media test prove that the job takes the selector.
    option.selector = id == "mp3" ? "bestaudio" : id;
    option.id = std::move(id);
    option.kind = kind;
    option.label = std::move(label);
    option.ext = std::move(ext);
    return option;
  }

  // The options are the same whichever item or duration is given, so probes made here share link
  // and labels and differ only in what duplicate and section checks look at. The default length of
  // 15 is the limit the section cases are measured against.
  static ProbeResult media_probe(std::string probe_id, std::optional<std::uint32_t> item = {},
                                 std::optional<double> duration = 15.0) {
    ProbeResult result;
    result.probe_id = std::move(probe_id);
    result.url = std::string(list_link);
    result.title = "A talk";
    result.site = "Example";
    result.duration = duration;
    result.item = item;
    result.options = {choice("137+140", MediaKind::video, "1080p", "mp4"),
                      choice("mp3", MediaKind::audio, "MP3", "mp3")};
    result.options[0].size_estimate = 5000;
    result.options[0].part_sizes = {4000, 1000};
    return result;
  }

  static DownloadRequest request(std::string probe_id, std::string option_id,
                                 std::string dir = "") {
    DownloadRequest r;
    r.probe_id = std::move(probe_id);
    r.option_id = std::move(option_id);
    r.dir = std::move(dir);
    return r;
  }

  std::expected<DownloadInfo, CommandError> add(const DownloadRequest& r) {
    return add_from_probe(manager, r);
  }

  // A refused add is reported with its message but does not stop the test; the caller then goes on
  // with a default record instead of reading a value that isn't there.
  DownloadInfo added(const DownloadRequest& r) {
    auto info = add(r);
    EXPECT_TRUE(info.has_value()) << (info ? "" : info.error().message);
    return info.value_or(DownloadInfo{});
  }

  // Writes the state straight into the list, without a commit, so no log line or announcement
  // follows. The id must be in the list, as at() throws otherwise.
  void set_state(std::uint64_t id, DownloadState state) {
    auto downloads = ManagerParts::downloads(*manager).lock();
    downloads->at(id).info.state = state;
  }

  // Returns a copy, made while the temporary lock is still held; the lock is released at the end
  // of the statement, so a reference into the list would outlive it.
  Job job(std::uint64_t id) const { return ManagerParts::downloads(*manager).lock()->at(id).job; }
};

TEST_F(AddDownloadTest, ChecksRunInOrderWithExactMessagesAndKeepNothing) {
  // With nothing allowed to start, the original stays queued, which the wording of the last case
  // depends on.
  set_max_concurrent(0);
  std::ofstream(downloads_dir() / "taken") << "a file, not a folder";
  added(request("pf", "file"));  // the duplicate's original
  const auto rows_before = ManagerParts::downloads(*manager).lock()->size();
  const auto last_id = manager->last_id();
  const auto updates_before = recorded_updates().size();
  // The trailing space is deliberate: the message must repeat the folder exactly as given, not a
  // trimmed form.
  const std::string missing = (folder / "missing ").string();

  struct Case {
    const char* what;
    std::function<void(DownloadRequest&)> change;
    CommandErrorCode code;
    std::string message;
  };
  // The order of the checks shows in requests that are wrong in two ways: an unknown probe or
  // option together with a missing folder reports the former. The cases built on "pf" also repeat
  // the original's link and label, so getting a folder message rather than the duplicate one shows
  // that the folder is checked first. "FILE" fails because option ids are matched with their case.
  const Case cases[] = {
      {"unknown probe, before the folder is looked at",
       [&](DownloadRequest& r) { r.probe_id = "gone", r.dir = missing; }, CommandErrorCode::expired,
       "This link's details expired. Find formats again."},
      {"unknown option, before the folder is looked at",
       [&](DownloadRequest& r) { r.option_id = "FILE", r.dir = missing; }, CommandErrorCode::error,
       "Unknown quality option."},
      {"missing folder, named as given", [&](DownloadRequest& r) { r.dir = missing; },
       CommandErrorCode::error, "Folder not found: " + missing},
      {"a file named as the folder",
       [&](DownloadRequest& r) { r.dir = (downloads_dir() / "taken").string(); },
       CommandErrorCode::error, "Folder not found: " + (downloads_dir() / "taken").string()},
      {"section ending at its start",
       [](DownloadRequest& r) {
         r.probe_id = "pm", r.option_id = "137+140", r.section = Section{0, 0, false};
       },
       CommandErrorCode::bad_request, "Choose a start time before the end time, within the video."},
      {"section starting at the end of the video",
       [](DownloadRequest& r) {
         // The probe says the video lasts 15, so a start of 15 leaves nothing to take, even though
         // the end lies after the start.
         r.probe_id = "pm", r.option_id = "137+140", r.section = Section{15, 20, false};
       },
       CommandErrorCode::bad_request, "Choose a start time before the end time, within the video."},
      {"section starting before 0",
       [](DownloadRequest& r) {
         r.probe_id = "pm", r.option_id = "137+140", r.section = Section{-1, 5, false};
       },
       CommandErrorCode::bad_request, "Choose a start time before the end time, within the video."},
      {"section with a start that is not a number",
       [](DownloadRequest& r) {
         // Every ordered comparison with NaN is false, so a check that only looked for bad values,
         // such as start < 0 or start >= end, would let this one through.
         r.probe_id = "pm", r.option_id = "137+140", r.section = Section{std::nan(""), 5, false};
       },
       CommandErrorCode::bad_request, "Choose a start time before the end time, within the video."},
      {"the same link and label", [](DownloadRequest&) {}, CommandErrorCode::duplicate,
       "\"film.mp4\" (Original file) is waiting in the queue."},
  };
  for (const Case& c : cases) {
    DownloadRequest r = request("pf", "file");
    c.change(r);
    auto result = add(r);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error(), (CommandError{c.code, c.message})) << c.what;
  }
  // A refused add must leave no trace: no row, no id used up, no announcement and nothing stored
  // under the id that would have come next.
  EXPECT_EQ(ManagerParts::downloads(*manager).lock()->size(), rows_before);
  EXPECT_EQ(manager->last_id(), last_id);
  EXPECT_EQ(recorded_updates().size(), updates_before);
  EXPECT_FALSE(stored(last_id + 1).has_value());
}

// A folder that leads into a protected one, whatever it came from: typed, through a link, the
// settings, a category, the default folder, a subfolder, or a download stored earlier.
TEST_F(AddDownloadTest, NoFileIsWrittenIntoAProtectedFolderWhereverTheFolderCameFrom) {
  test::ScopedEnv env;
  const fs::path home = folder / "home";
  // Makes the test's own folder the user's home, so that .config/autostart inside it counts as
  // protected. An XDG_CONFIG_HOME inherited from the environment could place the configuration
  // folder elsewhere, so it is unset.
  env.set("USERPROFILE", home.string()).set("XDG_CONFIG_HOME", std::nullopt);
  const fs::path autostart = home / ".config" / "autostart";
  fs::create_directories(autostart);
  const fs::path innocent = folder / "innocent";
  fs::create_directory_symlink(autostart, innocent);
  set_max_concurrent(0);
  const std::string refusal = "Velmora doesn't save into system or program folders: ";

  // The same protected folder reached directly, through a link, and through ".." followed by the
  // link. Each must be refused, with the message quoting the path as typed and not the place it
  // resolves to.
  for (const fs::path& dir : {autostart, innocent, downloads_dir() / ".." / "innocent"}) {
    auto typed = add(request("pf", "file", dir.string()));
    ASSERT_FALSE(typed.has_value()) << dir;
    EXPECT_EQ(typed.error(), (CommandError{CommandErrorCode::error, refusal + dir.string()}))
        << typed.error().message;
  }

  // The settings' folder and a category's are passed over for the default folder.
  {
    // The inner block gives the settings lock back before the add that follows reads the settings.
    auto settings = ManagerParts::settings(*manager).lock();
    settings->download_dir = innocent.string();
    for (Category& category : settings->categories)
      category.folder = (innocent / "Videos").string();
  }
  const DownloadInfo chosen = added(request("pf", "file"));
  EXPECT_EQ(std::get<FileJob>(job(chosen.id)).dir, downloads_dir());
  // The category folder would have been created through the link, so its absence shows that the
  // check came before any folder was made.
  EXPECT_FALSE(fs::exists(autostart / "Videos"));

  fs::create_directory_symlink(autostart, downloads_dir() / "sub");
  // Uses the media probe because the file probe's link is in the list by now. This add is refused
  // and leaves no row, so the same request can be used again for the default folder below.
  DownloadRequest into_link = request("pm", "137+140");
  into_link.subfolder = "sub";
  auto sub = add(into_link);
  ASSERT_FALSE(sub.has_value());
  EXPECT_EQ(sub.error().message, refusal + (downloads_dir() / "sub").string());

  *ManagerParts::default_folder(*manager).lock() = innocent;
  // Without a settings folder the choice falls to the default folder, which now leads into the
  // protected one. There is nothing further to fall back on, so the add is refused.
  ManagerParts::settings(*manager).lock()->download_dir.reset();
  auto by_default = add(request("pm", "137+140"));
  ASSERT_FALSE(by_default.has_value());
  EXPECT_EQ(by_default.error().message, refusal + innocent.string());

  // A download stored before the folder led there fails instead of writing.
  add_file(90);
  // Changes the job directly, past the check made when adding. The folder therefore has to be
  // checked again when a download starts, for file and media jobs alike.
  std::get<FileJob>(ManagerParts::downloads(*manager).lock()->at(90).job).dir = innocent;
  add_media(91);
  std::get<MediaJob>(ManagerParts::downloads(*manager).lock()->at(91).job).dir = innocent;
  // Pausing the earlier download keeps the pump from starting it, so only 90 and 91 run once the
  // limit is raised.
  ManagerParts::downloads(*manager).lock()->at(chosen.id).info.state = DownloadState::paused;
  set_max_concurrent(3);
  pump_queue(manager);
  for (const std::uint64_t id : {90, 91}) {
    ASSERT_TRUE(wait_state(id, DownloadState::error)) << id;
    EXPECT_EQ(info(id).error, refusal + innocent.string());
  }
  EXPECT_TRUE(fs::is_empty(autostart));
}

TEST_F(AddDownloadTest, AFolderChosenAutomaticallyThatIsMissingIsNamed) {
  fs::remove_all(downloads_dir());
  // A folder of blanks counts as none given, so both requests go to the automatic choice. The
  // message then has to name the folder that was chosen, as the user typed nothing that could be
  // repeated.
  for (std::string dir : {"", "  \t"}) {
    auto result = add(request("pf", "file", dir));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Folder not found: " + downloads_dir().string());
  }
}

TEST_F(AddDownloadTest, ASubfolderThatCannotBeMadeGivesTheSystemsText) {
  // A plain file already has the subfolder's name, so creating the directory fails.
  std::ofstream(downloads_dir() / "sub") << "in the way";
  DownloadRequest r = request("pf", "file");
  r.subfolder = "sub";
  auto result = add(r);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, CommandErrorCode::error);
  EXPECT_THAT(result.error().message, StartsWith("Couldn't create the folder: "));
  // The system's wording differs between platforms, so the test only asks that some text follows
  // the prefix.
  EXPECT_GT(result.error().message.size(), std::string_view("Couldn't create the folder: ").size());
}

TEST_F(AddDownloadTest, AnHttpAddBuildsItsJobAndRecordAndKeepsTheLinksContext) {
  set_max_concurrent(0);
  const std::vector<Cookie> cookies = {{"sid", "42", ".example.com", "/", true, std::nullopt}};
  manager->store_probe_context("pf", LinkContext{"https://example.com/page", cookies});
  ManagerParts::settings(*manager).lock()->connections = 5;
  // A file of that name on disk forces the new download to "film (1).mp4", and the title and the
  // part file have to follow the changed name.
  std::ofstream(downloads_dir() / "film.mp4") << "an older film";

  const DownloadInfo info = added(request("pf", "file", "  "));

  const Job made = job(info.id);
  const auto* file = std::get_if<FileJob>(&made);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->dir, downloads_dir());
  EXPECT_EQ(file->file_name, "film (1).mp4");
  EXPECT_EQ(file->engine.url, "https://example.com/film.mp4?cdn=1");
  // The page from the link's context becomes the Referer header. The cookies are not among the
  // job's headers; they are kept apart under the download's id, as the last check shows.
  EXPECT_EQ(file->engine.headers, (HeaderList{{"Referer", "https://example.com/page"}}));
  EXPECT_EQ(file->engine.part_path, downloads_dir() / "film (1).mp4.vlpart");
  EXPECT_EQ(file->engine.total, 1000u);
  EXPECT_TRUE(file->engine.ranges);
  EXPECT_EQ(file->engine.validator, (Validator{ETag{"\"v1\""}}));
  EXPECT_TRUE(file->engine.segments.empty());
  EXPECT_EQ(file->engine.connections, 5u);

  EXPECT_EQ(info.id, 1u);
  EXPECT_EQ(info.title, "film (1).mp4");
  // The record keeps the link the user gave, while the job above fetches the address the probe
  // found.
  EXPECT_EQ(info.url, film_link);
  EXPECT_EQ(info.label, "Original file");
  EXPECT_EQ(info.ext, "mp4");
  EXPECT_EQ(info.dir, downloads_dir().string());  // chosen by the program, so written down
  EXPECT_EQ(info.state, DownloadState::queued);
  EXPECT_EQ(info.downloaded, 0u);
  EXPECT_EQ(info.total, 1000u);
  EXPECT_EQ(info.parts, 1u);
  EXPECT_EQ(info.engine, "file");
  EXPECT_EQ(info.created_at, static_cast<std::uint64_t>(start_ms));
  EXPECT_EQ(info.queue_pos, 1);
  EXPECT_EQ(info.page_url, "https://example.com/page");
  // Being queued adds no line of its own here, so "Added" is the whole log.
  EXPECT_THAT(info.log, ElementsAre(LogLine{static_cast<std::uint64_t>(start_ms), "Added"}));
  EXPECT_EQ(info.category, "video");
  EXPECT_EQ(info.queue, "main");
  EXPECT_EQ(info.speed_limit_kbps, 0u);
  EXPECT_EQ(stored(info.id), info);
  EXPECT_EQ(download_cookies_of(*manager, info.id), cookies);
}

TEST_F(AddDownloadTest, AMediaAddBuildsItsJobFromTheOptionAndTheRequest) {
  set_max_concurrent(0);
  manager->store_probe(media_probe("pi", 3));
  manager->store_probe_context("pi", LinkContext{"https://video.example.com/", {}});
  const fs::path dir = folder / "mine";
  fs::create_directories(dir);
  DownloadRequest r = request("pi", "mp3", dir.string());
  // 256 is not one of the accepted rates, so both the job and the label fall back to 192.
  r.mp3_bitrate = 256;
  r.subtitles = Subtitles{{}, true};
  // The end lies past the known length of 15. Only the start has to be within the video, and the
  // job keeps the end as asked instead of cutting it to 15.
  r.section = Section{10, 20, true};
  r.number = 4;
  // The slash must not create two levels: the name is cleaned to the single folder "a_b", which is
  // made at once. The job holds the full path, whereas the record keeps the folder without the
  // subfolder.
  r.subfolder = "a/b";

  const DownloadInfo info = added(r);

  const Job made = job(info.id);
  const auto* media = std::get_if<MediaJob>(&made);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->url, list_link);
  EXPECT_EQ(media->item, 3u);
  EXPECT_EQ(media->kind, MediaKind::audio);
  EXPECT_EQ(media->label, "MP3");
  EXPECT_EQ(media->ext, "mp3");
  EXPECT_EQ(media->selector, "bestaudio");
  EXPECT_EQ(media->mp3_bitrate, 192u);
  EXPECT_EQ(media->dir, dir / "a_b");
  EXPECT_TRUE(fs::is_directory(dir / "a_b"));
  EXPECT_EQ(media->referer, "https://video.example.com/");
  EXPECT_EQ(media->name_template, "{title} ({quality})");
  EXPECT_EQ(media->subtitles, std::nullopt);  // no languages chosen
  EXPECT_EQ(media->section, (Section{10, 20, true}));
  EXPECT_EQ(media->number, 4u);

  EXPECT_EQ(info.title, "A talk");
  EXPECT_EQ(info.label, "MP3 192 kbps");
  EXPECT_EQ(info.engine, "media");
  EXPECT_EQ(info.category, "music");
  EXPECT_EQ(info.dir, dir.string());
  EXPECT_EQ(download_cookies_of(*manager, info.id), std::vector<Cookie>{});
}

TEST_F(AddDownloadTest, LabelsAndBitRates) {
  struct Case {
    std::optional<std::uint32_t> asked;
    std::uint32_t bitrate;
  };
  // Only 128, 192 and 320 pass through unchanged; another number, zero or no choice gives 192.
  for (const Case c : {Case{128, 128}, {192, 192}, {320, 320}, {256, 192}, {0, 192}, {{}, 192}}) {
    EXPECT_EQ(mp3_bitrate_for(c.asked), c.bitrate);
  }
  ProbeOption option;
  option.id = "mp3";
  option.label = "MP3";
  EXPECT_EQ(choice_label(option, 320), "MP3 320 kbps");
  // The rate is added to the label for the id "mp3" alone, so this option keeps its label although
  // a rate is passed.
  option.id = "251";
  option.label = "Opus 160k";
  EXPECT_EQ(choice_label(option, 320), "Opus 160k");
}

TEST_F(AddDownloadTest, AWholeVideoOfUnknownLengthTakesAnySectionThatEndsAfterItStarts) {
  set_max_concurrent(0);
  manager->store_probe(media_probe("pu", std::nullopt, std::nullopt));
  DownloadRequest r = request("pu", "137+140");
  // Without a known length there is no upper limit for the start, so 500 is accepted; the end must
  // still come after it.
  r.section = Section{500, 900, false};
  EXPECT_TRUE(add(r).has_value());
  r = request("pm", "137+140");
  r.section = Section{10, 20, false};  // the end may pass the known length
  // The add above has the same link and label and no item either, so without force this one would
  // be refused as a duplicate.
  r.force = true;
  EXPECT_TRUE(add(r).has_value());
}

TEST_F(AddDownloadTest, DuplicatesAreNamedByTheirStateAndForceOrCancelLetsASecondIn) {
  set_max_concurrent(0);
  const DownloadInfo first = added(request("pf", "file"));
  struct Case {
    DownloadState state;
    std::string_view words;
  };
  const Case cases[] = {
      {DownloadState::done, "already downloaded"},
      {DownloadState::queued, "waiting in the queue"},
      {DownloadState::downloading, "downloading now"},
      {DownloadState::merging, "downloading now"},
      {DownloadState::converting, "downloading now"},
      {DownloadState::finishing, "downloading now"},
      {DownloadState::paused, "paused"},
      {DownloadState::error, "in your list"},
  };
  for (const Case& c : cases) {
    // The refused adds leave the list as it was, so one row can be taken through all the states.
    // Even a failed download still blocks a second one.
    set_state(first.id, c.state);
    auto result = add(request("pf", "file"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              (CommandError{CommandErrorCode::duplicate,
                            fmt::format("\"film.mp4\" (Original file) is {}.", c.words)}));
  }
  DownloadRequest forced = request("pf", "file");
  forced.force = true;
  EXPECT_EQ(added(forced).title, "film (1).mp4");  // the first one's name is taken in the list

  set_state(first.id, DownloadState::cancelled);
  // Refused adds use up no ids, so the forced download has the id right after the first. Both must
  // be cancelled, because either one still in the list would block the next add.
  set_state(first.id + 1, DownloadState::cancelled);
  EXPECT_TRUE(add(request("pf", "file")).has_value());
}

TEST_F(AddDownloadTest, ListItemsAreDuplicatesOnlyOfTheSameItem) {
  set_max_concurrent(0);
  // These probes and "pm" share link and label, so the item alone separates them: 1, 2 and none.
  // "i2again" repeats item 2 under another probe id, which shows that the probe id plays no part
  // in the comparison.
  manager->store_probe(media_probe("i1", 1));
  manager->store_probe(media_probe("i2", 2));
  manager->store_probe(media_probe("i2again", 2));
  EXPECT_TRUE(add(request("i1", "137+140")).has_value());
  EXPECT_TRUE(add(request("i2", "137+140")).has_value());
  EXPECT_TRUE(add(request("pm", "137+140")).has_value());  // the link without an item
  EXPECT_EQ(add(request("i2again", "137+140")).error().code, CommandErrorCode::duplicate);
  EXPECT_EQ(add(request("pm", "137+140")).error().code, CommandErrorCode::duplicate);
  // Another label of the same item is another download.
  EXPECT_TRUE(add(request("i2again", "mp3")).has_value());
}

TEST_F(AddDownloadTest, QueuesAndPositions) {
  set_max_concurrent(0);
  ManagerParts::settings(*manager).lock()->queues.push_back(
      Queue{"night", "Night", {}, WhenDoneAction::nothing});
  DownloadRequest r = request("pf", "file");
  r.queue = "night";
  EXPECT_EQ(added(r).queue, "night");
  EXPECT_EQ(manager->get_download_info(1)->queue_pos, 1);
  // An unknown queue falls back to "main". The position is 2 although "main" was empty, since
  // positions are counted across all queues together.
  r = request("pm", "137+140");
  r.queue = "nowhere";
  const DownloadInfo second = added(r);
  EXPECT_EQ(second.queue, "main");
  EXPECT_EQ(second.queue_pos, 2);
}

TEST_F(AddDownloadTest, ANewPositionFollowsTheHighestEvenWhenAllAreBelowOne) {
  set_max_concurrent(0);
  add_file(7, "main", DownloadState::paused, -4);
  add_file(8, "main", DownloadState::paused, -9);
  // The highest position is -4, so the next is -3. Starting the search for the highest at 0 would
  // give 1 instead.
  EXPECT_EQ(added(request("pf", "file")).queue_pos, -3);
  ManagerParts::downloads(*manager).lock()->at(7).queue_pos =
      std::numeric_limits<std::int64_t>::max();
  // Adding one to the largest value would overflow a signed number, so the position stays at the
  // maximum and is shared by two rows.
  EXPECT_EQ(added(request("pm", "137+140")).queue_pos, std::numeric_limits<std::int64_t>::max());
}

TEST_F(AddDownloadTest, ASubfolderThatCleansToNothingIsIgnored) {
  set_max_concurrent(0);
  DownloadRequest r = request("pf", "file");
  // Taken literally, ".." would lead out of the chosen folder. Cleaning leaves nothing of it, and
  // the file goes straight into Downloads.
  r.subfolder = "..";
  const DownloadInfo info = added(r);
  EXPECT_EQ(std::get<FileJob>(job(info.id)).dir, downloads_dir());
}

TEST_F(AddDownloadTest, ThePageIsNotSentAsRefererWhenItHoldsALineBreak) {
  set_max_concurrent(0);
  // Sent as it is, the line break would end the Referer and begin another header line. The header
  // is left out altogether, not shortened or cleaned.
  manager->store_probe_context("pf", LinkContext{"https://example.com/\r\nX-Evil: 1", {}});
  const DownloadInfo info = added(request("pf", "file"));
  EXPECT_TRUE(std::get<FileJob>(job(info.id)).engine.headers.empty());
}

TEST_F(AddDownloadTest, IsAnnouncedUnderTheListLockThenPumpedAndRepliesTheRecordAsItIsNow) {
  std::vector<std::pair<DownloadState, bool>> seen;
  // A manager of its own, whose callback notes each announced state and whether the announcing
  // thread holds the list lock at that moment. No limit of 0 is set here, so the add goes on to
  // start the download.
  auto recording = make_manager([&](const DownloadInfo& info) {
    seen.emplace_back(info.state, holds_lock(LockRank::downloads));
  });
  recording->install_http_engine(http);
  recording->store_probe(file_probe("pf"));

  // The caller's hook learns the id before any announcement of the download.
  std::optional<std::uint64_t> noted;
  std::size_t announced_before_hook = 0;
  auto result = add_from_probe(recording, request("pf", "file"), [&](std::uint64_t id) {
    noted = id;
    announced_before_hook = seen.size();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(noted, result->id);
  EXPECT_EQ(announced_before_hook, 0u);
  // The download was announced as queued first, so a reply of downloading shows that the record is
  // read again after the queue was pumped.
  EXPECT_EQ(result->state, DownloadState::downloading);
  ASSERT_TRUE(http->runs.wait_running(std::string(film_link) + "?cdn=1"));
  EXPECT_THAT(seen, ElementsAre(std::pair{DownloadState::queued, true},
                                std::pair{DownloadState::downloading, true}));
  // Ends the running job while the list that the callback writes to by reference still exists.
  EXPECT_TRUE(shut_down_jobs(*recording, 10s));
}

}  // namespace
}  // namespace velmora
