/*
 * Tests the commands that act on downloads, from the arguments the page sends to the reply and to
 * what changed in the Manager, on disk and in the secret store. Some tests run real jobs on the
 * fake engines and wait for their states; others put a download straight into the Manager in the
 * state they need. The host records what would have been opened or shown, and can be told to fail.
 * The commands here go through call_now(), which also checks that the answer is there when the
 * dispatcher returns, although a job may reach its new state later.
 */
#include "commands/download_commands.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "manager/link_refresh.h"
#include "manager/manager_parts.h"
#include "manager/probe_url.h"
#include "system/credentials.h"
#include "unit/commands/commands_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr std::string_view film_link = "https://example.com/film.mp4";

class DownloadCommandsTest : public test::CommandsFixture {
 protected:
  void SetUp() override {
    CommandsFixture::SetUp();
    fs::create_directories(folder / "Downloads");
  }

  // Describes a plain file of 1000 bytes that allows range requests. It has to be stored in the
  // Manager under this id before start_download can name it.
  static ProbeResult film_probe(std::string probe_id) {
    FileProbe file;
    file.total = 1000;
    file.fetch_url = std::string(film_link);
    file.file_name = "film.mp4";
    file.ranges = true;
    return plain_file_result(std::move(probe_id), std::string(film_link), std::move(file));
  }

  static std::string start_args(std::string_view probe_id) {
    // Doubled braces are how fmt writes single ones. The option id "file" picks the plain file
    // offered by film_probe().
    return fmt::format(R"({{"request": {{"probeId": "{}", "optionId": "file", "dir": ""}}}})",
                       probe_id);
  }

  static DownloadInfo read_info(const CommandReply& reply) {
    return read_reply<DownloadInfo>(reply);
  }

  static std::string id_args(std::uint64_t id) { return fmt::format(R"({{"id": {}}})", id); }

  // A finished download whose file is `file` and whose job wrote into dir_of(id); its own
  // `dir` is empty, as for a folder chosen automatically.
  void add_done(std::uint64_t id, const fs::path& file) {
    DownloadInfo done = make_info(id, DownloadState::done);
    done.file = file.string();
    // The job and the record are made separately, so a test can let the job's folder differ from
    // where the record says the file is.
    insert(*manager, std::move(done), make_file_job(dir_of(id), file.filename().string()));
  }

  static void write_file(const fs::path& file, std::string_view text = "x") {
    // The stream does not create folders, and without them the write would fail with no error
    // shown.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
};

TEST_F(DownloadCommandsTest, AProbedFileIsStartedPausedResumedCancelledAndRemoved) {
  manager->store_probe(film_probe("pf"));
  const DownloadInfo started = read_info(call_now("start_download", start_args("pf")));
  const std::uint64_t id = started.id;
  EXPECT_EQ(started.url, film_link);
  // The reply only says that the command was taken; the job changes state on its own time. Each
  // state is awaited before the next command, because the answers below depend on it.
  ASSERT_TRUE(wait_state(id, DownloadState::downloading));

  // The same probe id is used again and the answer is "duplicate", not "expired", so starting a
  // download does not use up its probe.
  EXPECT_EQ(call_now("start_download", start_args("pf")),
            rejected_error("duplicate", "\"film.mp4\" (Original file) is downloading now."));
  // A running download must be stopped first; after the cancel further down, the same command
  // succeeds.
  EXPECT_EQ(call_now("remove_download", id_args(id)),
            rejected_error("error", "Pause or cancel the download first."));

  EXPECT_EQ(call_now("pause_download", id_args(id)), resolved("null"));
  ASSERT_TRUE(wait_state(id, DownloadState::paused));
  EXPECT_EQ(call_now("resume_download", id_args(id)), resolved("null"));
  ASSERT_TRUE(wait_state(id, DownloadState::downloading));
  EXPECT_EQ(call_now("cancel_download", id_args(id)), resolved("null"));
  ASSERT_TRUE(wait_state(id, DownloadState::cancelled));

  EXPECT_EQ(call_now("remove_download", id_args(id)), resolved("null"));
  EXPECT_THAT(removals, ElementsAre(id));
  EXPECT_EQ(call_now("list_downloads"), resolved("[]"));
  EXPECT_FALSE(stored(id));

  // This id was never stored, and the page gets the same answer as for details that have expired.
  EXPECT_EQ(call_now("start_download", start_args("gone")),
            rejected_error("expired", "This link's details expired. Find formats again."));
}

TEST_F(DownloadCommandsTest, UnknownIdsChangeNothingOrSayTheDownloadIsGone) {
  const std::string gone(download_gone_message);
  // The commands split in two groups. Pausing, resuming, cancelling or removing something that is
  // gone leaves nothing to do and answers null; the others cannot give what was asked and are
  // refused. Opening and revealing speak of the file, and open_download_folder of the download, in
  // plain text without a code.
  const std::pair<std::string_view, CommandReply> cases[] = {
      {"pause_download", resolved("null")},
      {"resume_download", resolved("null")},
      {"cancel_download", resolved("null")},
      {"remove_download", resolved("null")},
      {"set_download_queue", rejected_error("error", gone)},
      {"set_download_limit", rejected_error("error", gone)},
      {"refresh_link", rejected_error("error", gone)},
      {"recapture_link", rejected_error("error", gone)},
      {"open_download", rejected_text("The file isn't there any more.")},
      {"reveal_download", rejected_text("The file isn't there any more.")},
      {"open_download_folder", rejected_text(gone)},
  };
  for (const auto& [name, reply] : cases) {
    // One set of arguments serves every row: each command reads the keys it knows and ignores the
    // rest.
    EXPECT_EQ(call_now(std::string(name),
                       R"({"id": 99, "queue": "main", "kbps": 1, "url": "https://a.example/"})"),
              reply)
        << name;
  }
  EXPECT_EQ(call_now("move_download", R"({"id": 99, "delta": 1})"), resolved("null"));
  EXPECT_TRUE(removals.empty());
  // A command that did nothing must not tell the page that something changed.
  EXPECT_TRUE(host.recorded_events().events().empty());
}

TEST_F(DownloadCommandsTest, ArgumentsAreRefusedByKeyBeforeAnythingChanges) {
  // The entries pair up by index with the refusals below, so both lists must keep the same order
  // and length. No download 1 exists here, so a command that looked it up before reading all its
  // arguments would answer null or say it is gone.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"pause_download", "{}"},
      {"move_download", R"({"id": 1})"},
      {"set_download_limit", R"({"id": 1, "kbps": -1})"},
      {"save_login", R"({"host": "h", "user": "u"})"},
      {"start_download", R"({"request": {"probeId": "p", "optionId": "o"}})"},
  };
  const std::string_view refusals[] = {
      "invalid args `id` for command `pause_download`: command pause_download missing required "
      "key id",
      "invalid args `delta` for command `move_download`: command move_download missing required "
      "key delta",
      "invalid args `kbps` for command `set_download_limit`: invalid value: integer `-1`, "
      "expected u64",
      "invalid args `password` for command `save_login`: command save_login missing required "
      "key password",
      "invalid args `request` for command `start_download`: missing field `dir`",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(call_now(std::string(cases[i].first), cases[i].second), rejected_text(refusals[i]));
  }
}

TEST_F(DownloadCommandsTest, RemovingKeepsAFinishedFileAndCleansUpAfterAnUnfinishedOne) {
  const fs::path finished = dir_of(1) / "file1.zip";
  write_file(finished);
  add_done(1, finished);
  add_file(2, "main", DownloadState::paused);
  // The download was put in directly and no engine ran for it, so the test itself marks the part
  // file as belonging to the job.
  std::get<FileJob>(ManagerParts::downloads(*manager).lock()->at(2).job).engine.owns_part_file =
      true;
  const fs::path part = dir_of(2) / "file2.zip.vlpart";
  write_file(part);
  // Cookies are kept in a map apart from the download, so removing the download has to clear its
  // entry there too.
  ManagerParts::download_cookies(*manager).lock()->emplace(1, std::vector<Cookie>{Cookie{}});

  EXPECT_EQ(call_now("remove_download", id_args(1)), resolved("null"));
  EXPECT_EQ(call_now("remove_download", id_args(2)), resolved("null"));
  EXPECT_TRUE(fs::exists(finished));
  // The part file may go after the reply was sent, so the test waits for it instead of looking
  // once.
  EXPECT_TRUE(wait_for([&] { return !fs::exists(part); }));
  EXPECT_THAT(removals, ElementsAre(1, 2));
  EXPECT_FALSE(ManagerParts::download_cookies(*manager).lock()->contains(1));
  EXPECT_EQ(call_now("list_downloads"), resolved("[]"));
}

TEST_F(DownloadCommandsTest, TheListComesNewestFirstAndMovesSwapWithTheNextWaitingDownload) {
  // The last number is the place in the queue. Ids, places and order of insertion all disagree, so
  // a list sorted by the wrong one would show.
  add_file(3, "main", DownloadState::queued, 30);
  add_file(10, "other", DownloadState::paused, 10);
  add_file(7, "main", DownloadState::downloading, 5);
  std::vector<std::uint64_t> ids;
  for (const DownloadInfo& info : read_reply<std::vector<DownloadInfo>>(call_now("list_downloads")))
    ids.push_back(info.id);
  EXPECT_THAT(ids, ElementsAre(10, 7, 3));

  // Waiting order over every queue: 10 (position 10), then 3 (30); 7 is running.
  EXPECT_EQ(call_now("move_download", R"({"id": 10, "delta": 5})"), resolved("null"));
  EXPECT_EQ(info(10).queue_pos, 30);
  EXPECT_EQ(info(3).queue_pos, 10);
  EXPECT_EQ(call_now("move_download", R"({"id": 3, "delta": -1})"), resolved("null"));
  EXPECT_EQ(info(3).queue_pos, 10) << "the first waiting download can't move up";
  // Place 5 is the lowest number of all, but 7 is not waiting and so has no neighbour to swap
  // with.
  EXPECT_EQ(call_now("move_download", R"({"id": 7, "delta": 1})"), resolved("null"));
  EXPECT_EQ(info(7).queue_pos, 5) << "a running download can't move";
}

TEST_F(DownloadCommandsTest, ADownloadGetsItsOwnLimitAndAnotherQueue) {
  add_file(1, "main", DownloadState::paused);
  EXPECT_EQ(read_info(call_now("set_download_limit", R"({"id": 1, "kbps": 300})")).speed_limit_kbps,
            300u);
  // The limit comes in units of 1024 bytes: 300 * 1024 = 307,200. A limit of 0 is passed on as a
  // rate of 0.
  EXPECT_EQ(entry(1).limiter->rate(), 307'200u);
  call_now("set_download_limit", R"({"id": 1, "kbps": 0})");
  EXPECT_EQ(entry(1).limiter->rate(), 0u);

  // The queue goes into the live settings first, since a download can move only to a queue that
  // exists.
  ManagerParts::settings(*manager).lock()->queues.push_back(
      Queue{"night", "Night", {}, WhenDoneAction::nothing});
  EXPECT_EQ(read_info(call_now("set_download_queue", R"({"id": 1, "queue": "night"})")).queue,
            "night");
  // "Night" is the queue's second field, its title; the lookup goes by the first, "night", and
  // minds the case.
  EXPECT_EQ(call_now("set_download_queue", R"({"id": 1, "queue": "Night"})"),
            rejected_error("error", "That queue doesn't exist."));
}

TEST_F(DownloadCommandsTest, AFinishedFileOpensShowsInItsFolderAndFallsBackToTheJobsFolder) {
  const fs::path file = dir_of(1) / "sub" / "file1.zip";
  write_file(file);
  add_done(1, file);
  // The job wrote into its subfolder; that is the folder to open, not the record's empty `dir`.
  ManagerParts::downloads(*manager).lock()->at(1).job =
      make_file_job(dir_of(1) / "sub", "file1.zip");

  // While the file exists, opening hands it to the opener, and both other commands hand it to the
  // revealer, which explains the two equal entries in the list below.
  EXPECT_EQ(call_now("open_download", id_args(1)), resolved("null"));
  EXPECT_EQ(call_now("reveal_download", id_args(1)), resolved("null"));
  EXPECT_EQ(call_now("open_download_folder", id_args(1)), resolved("null"));
  EXPECT_THAT(host.recording_opener().opened, ElementsAre(file.string()));
  EXPECT_THAT(host.recording_revealer().shown, ElementsAre(file, file));

  // With the file gone there is nothing to select, so open_download_folder turns to the opener
  // with the job's folder.
  fs::remove(file);
  EXPECT_EQ(call_now("open_download", id_args(1)), rejected_text("The file isn't there any more."));
  EXPECT_EQ(call_now("open_download_folder", id_args(1)), resolved("null"));
  EXPECT_THAT(host.recording_opener().opened,
              ElementsAre(file.string(), (dir_of(1) / "sub").string()));

  // The opener's own text reaches the page unchanged, as a plain string without a code.
  host.recording_opener().failure = "Couldn't open it: no program";
  EXPECT_EQ(call_now("open_download_folder", id_args(1)),
            rejected_text("Couldn't open it: no program"));
}

TEST_F(DownloadCommandsTest, ALinkIsRefreshedOnlyOnAStoppedHttpDownload) {
  add_file(1, "main", DownloadState::paused);
  add_file(2, "main", DownloadState::downloading);
  add_media(3, DownloadState::paused);
  set_max_concurrent(0);  // the refreshed download stays waiting

  // Spaces around the link are cut off before it is stored. The download then waits to run again
  // instead of staying paused.
  const DownloadInfo refreshed = read_info(
      call_now("refresh_link", R"({"id": 1, "url": "  https://new.example/file1.zip "})"));
  EXPECT_EQ(refreshed.url, "https://new.example/file1.zip");
  EXPECT_EQ(refreshed.state, DownloadState::queued);
  // The scheme is compared as written, so capital letters are refused even though the link is
  // otherwise complete.
  EXPECT_EQ(call_now("refresh_link", R"({"id": 1, "url": "HTTPS://new.example/"})"),
            rejected_error("bad_request", "Enter a link starting with http:// or https://"));
  EXPECT_EQ(call_now("refresh_link", R"({"id": 2, "url": "https://new.example/"})"),
            rejected_error("busy", "Pause the download first, then refresh its link."));
  // Media is refused even when paused and given a sound link, with a message of its own.
  EXPECT_EQ(call_now("refresh_link", R"({"id": 3, "url": "https://new.example/"})"),
            rejected_error("error", media_finds_links_message));
}

TEST_F(DownloadCommandsTest, ARecaptureOpensOnlyAWebPageAndWaitsEitherWay) {
  struct Case {
    std::optional<std::string> page;
    std::optional<std::string> opener_failure;
    CommandReply reply;
    bool opened;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, resolved("false"), false},
      {"https://shop.example/page", std::nullopt, resolved("true"), true},
      {"http", std::nullopt, resolved("false"), false},
      {"httpx://shop.example/", std::nullopt, resolved("false"), false},
      {"https://shop.example/page", "Couldn't open it", rejected_error("error", "Couldn't open it"),
       true},
  };
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    // Each case gets a new id, so a wait left over from the case before cannot pass the check
    // below.
    ++id;
    DownloadInfo info = make_info(id, DownloadState::error);
    info.page_url = c.page;
    insert(*manager, std::move(info), make_file_job(dir_of(id), "file.zip"));
    host.recording_opener().failure = c.opener_failure;
    host.recording_opener().opened.clear();

    EXPECT_EQ(call_now("recapture_link", id_args(id)), c.reply) << c.page.value_or("none");
    EXPECT_EQ(!host.recording_opener().opened.empty(), c.opened) << c.page.value_or("none");
    // The wait is copied out and the lock is let go at the end of this statement.
    auto wait = *ManagerParts::recapture_wait(*manager).lock();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->id, id) << "the latest recapture replaces the wait";
  }
  add_media(50, DownloadState::error);
  EXPECT_EQ(call_now("recapture_link", id_args(50)),
            rejected_error("error", media_finds_links_message));
}

TEST_F(DownloadCommandsTest, ALoginIsKeptForTheTrimmedHostAndRememberedOnlyWhenAsked) {
  EXPECT_EQ(
      call_now(
          "save_login",
          R"({"host": "  Files.Example.COM ", "user": "ann", "password": "pw 1", "remember": true})"),
      resolved("null"));
  EXPECT_EQ(
      call_now(
          "save_login",
          R"({"host": "other.example", "user": "bob", "password": "pw 2", "remember": false})"),
      resolved("null"));
  {
    // The guard lives only in this block, so the save_login call further down can take the lock on
    // the same map.
    auto logins = ManagerParts::site_logins(*manager).lock();
    ASSERT_TRUE(logins->contains("files.example.com"));
    EXPECT_EQ(logins->at("files.example.com").password, "pw 1");
    EXPECT_TRUE(logins->contains("other.example"));
  }
  // The key is "login:" and the host, trimmed and in lower case, so the spelling the user typed
  // does not matter.
  EXPECT_EQ(read_credential(*host.secret_store(), "login:files.example.com"),
            (Credential{"ann", "pw 1"}));
  EXPECT_FALSE(read_credential(*host.secret_store(), "login:other.example"));
  // A host of nothing but spaces is empty once trimmed and is refused, although a username is
  // given.
  EXPECT_EQ(call_now("save_login",
                     R"({"host": "   ", "user": "ann", "password": "", "remember": false})"),
            rejected_error("error", "Enter a username."));
}

}  // namespace
}  // namespace velmora
