#pragma once
// An updates folder in a temporary data folder, the fake yt-dlp as the shipped copy (version
// 2025.01.01), a loopback HTTPS release feed with a test certificate authority and a client
// that trusts it through its test setting, and helpers that publish releases and lay out
// installed copies, for the tests of the yt-dlp self-update and of the commands that drive it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/json/writer.h"
#include "media/sidecar_paths.h"
#include "net/http_client.h"
#include "support/fake_ytdlp.h"
#include "support/http/release_feed.h"
#include "support/temp_folder.h"
#include "system/digest.h"
#include "ytdlp/ytdlp_copies.h"
#include "ytdlp/ytdlp_release.h"
#include "ytdlp/ytdlp_updater.h"

namespace velmora::test {

using namespace std::chrono_literals;

inline constexpr std::string_view shipped_version = "2025.01.01";

class YtdlpUpdateFixture : public ::testing::Test {
 protected:
  static YtdlpUpdateTimings quick_timings() {
    YtdlpUpdateTimings timings;
    timings.tools = {.refused_start_step = 1ms,
                     .refused_start_retry = 1ms,
                     .run_limit = 10s,
                     .cancel_check = 20ms};
    timings.test_run_limit = 2s;
    timings.refused_start_wait = 1ms;
    timings.refused_start_wait_again = 1ms;
    return timings;
  }

  void SetUp() override { fake.print(std::string(shipped_version) + "\n"); }
  // The copy in use is one value of the process.
  void TearDown() override { set_ytdlp_override(std::nullopt); }

  YtdlpReleaseFeed feed_config() const {
    return {feed.latest_release_url(), feed.download_prefix()};
  }
  HttpClient trusting_client() const {
    return build_http_client({.direct = true, .ca_file = feed.ca_file().string()});
  }
  const std::filesystem::path& folder() const { return updater->folder(); }

  // A yt-dlp stand-in that answers "--version" with `text` (or does what `body` says).
  static std::string copy_program(std::string_view text) {
    return "#!/bin/sh\necho '" + std::string(text) + "'\n";
  }
  static std::string release_archive(std::string_view version) {
    return make_zip(
        {{.name = std::string(linux_program_name), .text = copy_program(version), .mode = 0755},
         {.name = "_internal/base_library.zip", .text = "python"}});
  }

  std::string archive_url(std::string_view tag) const {
    return feed.download_prefix() + std::string(tag) + "/" + std::string(linux_asset_name);
  }

  // The release record with these assets (a digest of none is left out).
  static std::string release_json(std::string_view tag, const std::vector<YtdlpAsset>& assets) {
    json::Writer w;
    w.begin_object().field("tag_name", tag).key("assets").begin_array();
    for (const YtdlpAsset& asset : assets) {
      w.begin_object()
          .field("name", asset.name)
          .field("browser_download_url", asset.browser_download_url);
      if (asset.digest) w.field("digest", *asset.digest);
      w.end_object();
    }
    return w.end_array().end_object().take();
  }

  // Publishes `tag` as the latest release: a Windows build, then the Linux build `archive`
  // with its true digest, after `edit` had its say.
  void publish(std::string_view tag, std::string_view archive,
               const std::function<void(YtdlpAsset&)>& edit = {}, FeedAnswer download = {}) {
    YtdlpAsset linux_build{std::string(linux_asset_name), archive_url(tag),
                           "sha256:" + hash_sha256_hex(archive)};
    if (edit) edit(linux_build);
    feed.serve(
        std::string("/releases/download/") + std::string(tag) + "/" + std::string(linux_asset_name),
        archive, download);
    feed.serve("/repos/yt-dlp/releases/latest",
               release_json(tag, {{"yt-dlp_win.zip", feed.download_prefix() + "w/yt-dlp_win.zip",
                                   "sha256:" + std::string(64, '0')},
                                  linux_build}));
  }

  // A copy as an install leaves it, answering with its own version.
  void install_copy(const std::string& version) {
    std::filesystem::create_directories(folder() / version);
    write_whole_file(folder() / version / "yt-dlp.exe", copy_program(version));
    std::filesystem::permissions(folder() / version / "yt-dlp.exe",
                                 std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    ASSERT_EQ(write_verified_marker(folder() / version), std::nullopt);
  }

  std::set<std::string> folder_entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::size_t downloads_of(std::string_view tag) const {
    std::size_t count = 0;
    for (const FeedRequest& request : feed.requests()) {
      count += request.path.find(std::string(tag) + "/" + std::string(linux_asset_name)) !=
               std::string::npos;
    }
    return count;
  }

  FakeYtdlp fake{VELMORA_FAKE_YTDLP};
  TestReleaseFeed feed;
  TempFolder data;
  std::shared_ptr<YtdlpUpdater> updater =
      std::make_shared<YtdlpUpdater>(data / "yt-dlp-updates", feed_config(), quick_timings());
};

}  // namespace velmora::test
