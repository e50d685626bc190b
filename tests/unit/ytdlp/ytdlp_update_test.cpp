/*
 * Runs whole update checks against a feed served by the fixture and looks at what they leave
 * behind: the result, the copies on disk, the override naming the copy in use, the stored state
 * and the requests sent. A test publishes a release with its archive first, then calls the check,
 * which downloads, verifies, unpacks and tries out the new copy before switching to it. One table
 * holds releases that must be refused without touching the installed copy, and the last test runs
 * two checks side by side.
 */
#include "ytdlp/ytdlp_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "media/sidecar_paths.h"
#include "media/tool_run.h"
#include "unit/ytdlp/ytdlp_update_fixture.h"
#include "ytdlp/ytdlp_copies.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Kind = YtdlpCheckResult::Kind;
using Names = std::vector<std::string>;
using Entries = std::set<std::string>;
using namespace std::chrono_literals;

constexpr std::int64_t now_ms = 1'760'000'000'000;
constexpr std::string_view new_version = "2025.10.22";

class YtdlpUpdateTest : public test::YtdlpUpdateFixture {
 protected:
  // The time is passed in rather than read from a clock, so the tests can compare the stored
  // last_check exactly.
  YtdlpCheckResult check() { return check_ytdlp_update(*updater, client, now_ms); }

  HttpClient client = trusting_client();
};

TEST_F(YtdlpUpdateTest, ANewerReleaseIsInstalledVerifiedUsedAndTheOldestCopiesPruned) {
  // Installed out of order, so pruning has to go by version and not by age on disk: of these three
  // only 2025.04.01 stays beside the new copy.
  for (const char* older : {"2025.02.01", "2025.04.01", "2025.03.01"})
    install_copy(older);
  publish(new_version, release_archive(new_version));

  EXPECT_EQ(check(), (YtdlpCheckResult{Kind::updated, std::string(new_version)}));

  // The program entry in the archive is called yt-dlp_linux; once installed it is found as
  // yt-dlp.exe.
  const fs::path program = folder() / new_version / "yt-dlp.exe";
  EXPECT_EQ(get_ytdlp_override(), program);
  // The helper is asked for by its plain name, so the new version in the answer shows that the
  // override really decides which program runs.
  EXPECT_EQ(run_helper_with_retry("yt-dlp", {"--version"}), new_version) << "the new copy runs";
  EXPECT_TRUE(fs::exists(folder() / new_version / "_internal" / "base_library.zip"));
  EXPECT_EQ(find_verified_copies(folder()), (Names{std::string(new_version), "2025.04.01"}));
  EXPECT_EQ(folder_entries(), (Entries{"update.json", std::string(new_version), "2025.04.01"}))
      << "no staging folder or archive is left";
  EXPECT_EQ(updater->read_state().last_check, static_cast<std::uint64_t>(now_ms));

  const std::vector<test::FeedRequest> requests = feed.requests();
  // Stops the test here on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/repos/yt-dlp/releases/latest");
  EXPECT_EQ(requests[0].accept, "application/vnd.github+json");
  EXPECT_THAT(requests[1].path, ::testing::EndsWith("/2025.10.22/yt-dlp_linux.zip"));
}

TEST_F(YtdlpUpdateTest, AReleaseThatIsNotNewerIsNeitherDownloadedNorInstalled) {
  // Equal versions in other spellings, such as 2025.1.1 for 2025.01.01, and an older one. The
  // result names the shipped version and not the tag, so 2024.12.31 reports it too.
  for (const char* tag : {"2025.01.01", "v2025.01.01", "2025.1.1", "2024.12.31", " 2025.01.01\n"}) {
    publish(tag, release_archive(tag));
    EXPECT_EQ(check(), (YtdlpCheckResult{Kind::up_to_date, std::string(test::shipped_version)}))
        << tag;
  }
  EXPECT_EQ(downloads_of(""), 0u);
  EXPECT_EQ(get_ytdlp_override(), std::nullopt);
  EXPECT_EQ(folder_entries(), Entries{"update.json"});
}

TEST_F(YtdlpUpdateTest, TheVersionRolledBackFromIsSkippedWhileANewerOneInstalls) {
  publish(new_version, release_archive(new_version));
  updater->change_state([](YtdlpUpdateState& s) { s.rolled_back = "2025.10.22"; });
  EXPECT_EQ(check(), (YtdlpCheckResult{Kind::skipped, std::string(new_version)}));
  EXPECT_EQ(downloads_of(new_version), 0u);

  // Only the version rolled back from is held back: with 2025.06.01 recorded, 2025.10.22 installs.
  updater->change_state([](YtdlpUpdateState& s) { s.rolled_back = "2025.06.01"; });
  EXPECT_EQ(check().kind, Kind::updated);
  EXPECT_EQ(updater->read_state().rolled_back, "2025.06.01") << "a check never clears it";
}

// Each bad answer ends the check with its sentence and leaves the copy in use as it was.
TEST_F(YtdlpUpdateTest, BadReleasesEndWithTheirSentenceAndLeaveTheCopyInUseAlone) {
  const std::string tag(new_version);
  const std::string good = release_archive(tag);
  const std::string rejected = "The new version didn't start correctly (";
  struct Case {
    const char* name;
    std::function<void()> set_up;
    std::string message;  // the whole sentence, or its beginning when `prefix_only`
    bool prefix_only = false;
    bool trusted = true;
  };
  // These helpers return closures that run later, in the loop, when the helpers' own parameters
  // are gone. That is why body, edit and entries are captured by copy; a reference would dangle.
  auto release_body = [&](std::string body) {
    return [this, body] { feed.serve("/repos/yt-dlp/releases/latest", body); };
  };
  // Edits only what the release says about its asset; the archive bytes stay good, so the refusal
  // must come from the edited field.
  auto with_asset = [&](std::function<void(YtdlpAsset&)> edit) {
    return [this, tag, good, edit] { publish(tag, good, edit); };
  };
  auto with_archive = [&](std::vector<test::ZipEntry> entries) {
    return [this, tag, entries] { publish(tag, test::make_zip(entries)); };
  };
  // The program's answer has to equal the tag as text: v2025.10.22 is refused although it compares
  // equal as a version. Printing nothing leaves the brackets in the message empty, while a
  // non-zero exit or a hang counts as no answer, even after the right version was printed.
  auto with_program = [&](std::string program) {
    return with_archive({{.name = "yt-dlp_linux", .text = program, .mode = 0755}});
  };
  const Case cases[] = {
      {"the feed fails", [this] { feed.serve("/repos/yt-dlp/releases/latest", "busy", {503}); },
       "Couldn't reach GitHub: The server answered 503 Service Unavailable."},
      {"the feed's certificate is not trusted", release_body(release_json(tag, {})),
       "Couldn't reach GitHub: ", true, false},
      {"not JSON", release_body("<html>rate limited</html>"),
       "Unexpected answer from GitHub: expected value at line 1 column 1"},
      {"a key twice",
       release_body(R"({"tag_name":"2025.10.22","tag_name":"2026.1.1","assets":[]})"),
       "Unexpected answer from GitHub: duplicate field `tag_name`", true},
      {"no Linux build",
       release_body(release_json(tag, {{"yt-dlp_win.zip", archive_url(tag), std::nullopt}})),
       "The release has no Linux build."},
      {"no digest", with_asset([](YtdlpAsset& a) { a.digest.reset(); }),
       "The release has no checksum; not installing it."},
      {"a digest one digit short", with_asset([](YtdlpAsset& a) { a.digest->pop_back(); }),
       "The release has no checksum; not installing it."},
      {"a digest named in capitals",
       with_asset([](YtdlpAsset& a) { a.digest->replace(0, 6, "SHA256"); }),
       "The release has no checksum; not installing it."},
      {"an address elsewhere", with_asset([this](YtdlpAsset& a) {
         // Still the feed's own server, only under another path: an address that could be reached
         // is refused when it doesn't begin as expected. The next row shows that the beginning is
         // compared with case.
         a.browser_download_url = feed.url("/x/yt-dlp_linux.zip");
       }),
       "Unexpected download address; not installing it."},
      {"the address prefix in other letters",
       with_asset([](YtdlpAsset& a) { a.browser_download_url.replace(0, 5, "HTTPS"); }),
       "Unexpected download address; not installing it."},
      {"the download is missing",
       with_asset([](YtdlpAsset& a) { a.browser_download_url += ".gone"; }),
       "Download failed: The server answered 404 Not Found."},
      {"the download is cut short",
       [this, tag, good] { publish(tag, good, {}, {.cut_at = good.size() / 2}); },
       "Download failed: ", true},
      {"the checksum differs",
       with_asset([](YtdlpAsset& a) { a.digest = "sha256:" + hash_sha256_hex("other bytes"); }),
       "The download doesn't match its published checksum; not installing it."},
      {"a version name with other characters",
       [this] { publish("2025.10.22-1", release_archive("2025.10.22-1")); },
       "Unexpected version name; not installing it."},
      {"an entry that climbs out",
       with_archive({{.name = "yt-dlp_linux", .text = copy_program(tag), .mode = 0755},
                     {.name = "../escaped", .text = "x"}}),
       "Couldn't unpack the update."},
      {"a link out of the folder",
       with_archive({{.name = "yt-dlp_linux", .text = copy_program(tag), .mode = 0755},
                     {.name = "_internal/lib", .link = "../../../outside"}}),
       "Couldn't unpack the update."},
      {"a link as the program", with_archive({{.name = "yt-dlp_linux", .link = "/bin/true"}}),
       "Couldn't unpack the update."},
      {"no program", with_archive({{.name = "yt-dlp", .text = copy_program(tag), .mode = 0755}}),
       "Couldn't unpack the update."},
      {"not an archive", [this, tag] { publish(tag, "not a zip at all"); },
       "Couldn't unpack the update."},
      {"the new copy names another version", with_program(copy_program("v2025.10.22")),
       rejected + "v2025.10.22); keeping the current one."},
      {"the new copy prints nothing", with_program("#!/bin/sh\n"),
       rejected + "); keeping the current one."},
      {"the new copy fails", with_program("#!/bin/sh\necho 2025.10.22\nexit 1\n"),
       rejected + "no answer); keeping the current one."},
      {"the new copy hangs", with_program("#!/bin/sh\nexec sleep 30\n"),
       rejected + "no answer); keeping the current one."},
  };

  // Older than the published 2025.10.22, so there is an update to attempt and a copy to lose. The
  // tag 2025.10.22-1 gets past the comparison too: its last piece isn't a number and reads as 0,
  // and 2025.10.0 is still newer than 2025.05.01.
  install_copy("2025.05.01");
  const fs::path in_use = folder() / "2025.05.01" / "yt-dlp.exe";
  const std::string in_use_bytes = test::read_whole_file(in_use);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again on each pass, so a case that moved the override can't make the later ones fail as
    // well.
    set_ytdlp_override(in_use);
    c.set_up();
    // Built without the fixture's trust in the feed's certificate, so the connection fails before
    // any release is read.
    const HttpClient untrusting = build_http_client({.direct = true});
    const YtdlpCheckResult result =
        check_ytdlp_update(*updater, c.trusted ? client : untrusting, now_ms);
    EXPECT_EQ(result.kind, Kind::failed);
    if (c.prefix_only) {
      EXPECT_THAT(result.text, ::testing::StartsWith(c.message));
    } else {
      EXPECT_EQ(result.text, c.message);
    }
    EXPECT_EQ(get_ytdlp_override(), in_use);
    EXPECT_EQ(test::read_whole_file(in_use), in_use_bytes);
    EXPECT_EQ(find_verified_copies(folder()), Names{"2025.05.01"});
    // Failures after the download has begun must also clear away the archive and whatever was
    // unpacked.
    EXPECT_EQ(folder_entries(), (Entries{"update.json", "2025.05.01"}));
    EXPECT_EQ(updater->read_state().last_check, static_cast<std::uint64_t>(now_ms))
        << "a check that fails still counts as done";
  }
}

TEST_F(YtdlpUpdateTest, TwoChecksAtOnceInstallTheReleaseOnce) {
  // The delay keeps the first download open long enough for the second check to arrive while it is
  // running.
  publish(new_version, release_archive(new_version), {}, {.delay = 300ms});
  // With the default policy the call could be put off until get(), and the two checks would run
  // one after the other.
  auto first = std::async(std::launch::async, [&] { return check(); });
  auto second = std::async(std::launch::async, [&] { return check(); });
  // Either check may win, so the kinds are compared without order. The other finds the release
  // already installed and answers up_to_date without a second download.
  const std::multiset<Kind> kinds{first.get().kind, second.get().kind};

  EXPECT_EQ(kinds, (std::multiset<Kind>{Kind::up_to_date, Kind::updated}));
  EXPECT_EQ(downloads_of(new_version), 1u);
  EXPECT_EQ(find_verified_copies(folder()), Names{std::string(new_version)});
  EXPECT_EQ(folder_entries(), (Entries{"update.json", std::string(new_version)}));
}

}  // namespace
}  // namespace velmora
