// The records the program sends the page, written by the program's own writers, must equal the
// shared golden files byte for byte; the page's tests read the same files into its record types
// (web/src/bridge/golden.test.ts), so a key renamed, moved or retyped on either side fails here
// or there, not only in a journey.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/when_done.h"
#include "commands/app_update.h"
#include "commands/command_reply.h"
#include "commands/link_commands.h"
#include "commands/probe_reply.h"
#include "grabber/crawl_records.h"
#include "manager/download_info.h"
#include "settings/settings_json.h"
#include "subscriptions/subscription.h"

namespace velmora {
namespace {

// Binary mode keeps every byte, so even a trailing newline in a golden file counts. A missing file
// fails here by name and reads as empty text, and the caller's comparison still runs.
std::string golden(const std::string& name) {
  std::ifstream file(std::string(VELMORA_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A finished download with a file and a finish time; fields not set here go out with their
// defaults, so a changed default can show up in download.json too.
DownloadInfo finished_download() {
  DownloadInfo info;
  info.id = 12;
  info.title = "Report 2026.pdf";
  info.url = "https://files.example/report.pdf";
  info.label = "Original file";
  info.ext = "pdf";
  info.state = DownloadState::done;
  info.progress = 1.0;
  info.downloaded = 1'048'576;
  info.total = 1'048'576;
  info.file = "/home/ann/Downloads/Report 2026.pdf";
  info.engine = "file";
  info.created_at = 1'765'000'000'000;
  info.queue_pos = 3;
  info.finished_at = 1'765'000'060'000;
  info.page_url = "https://files.example/";
  info.log = {{1'765'000'000'000, "Added"}, {1'765'000'060'000, "Done"}};
  info.category = "documents";
  return info;
}

// The unfinished counterpart, with numbers that agree with each other: 262,144 of 1,048,576 bytes
// is 0.25, and the two segments cover bytes 0 to 1,048,575 with 131,072 each, which adds up to the
// 262,144. The speed has a fraction so that the file also pins how a number that isn't whole is
// written.
DownloadInfo running_download() {
  DownloadInfo info;
  info.id = 13;
  info.title = "Talk (720p)";
  info.url = "https://video.example/watch?v=1";
  info.label = "720p";
  info.ext = "mp4";
  info.dir = "/home/ann/Videos";
  info.state = DownloadState::downloading;
  info.progress = 0.25;
  info.downloaded = 262'144;
  info.total = 1'048'576;
  info.speed = 524'288.5;
  info.eta = 2;
  info.parts = 2;
  info.warning = "The server doesn't allow several connections.";
  info.engine = "file";
  info.segments = std::vector<Segment>{{0, 524'287, 131'072}, {524'288, 1'048'575, 131'072}};
  info.connections = 2;
  info.created_at = 1'765'000'000'000;
  info.queue_pos = 4;
  info.log = {{1'765'000'000'000, "Added"}};
  info.category = "video";
  info.queue = "q1765000000000";
  info.speed_limit_kbps = 300;
  return info;
}

// Pairs filled and empty values: the video option has its optional numbers, the audio option has
// none of the three, and the subtitles show both values of their flag. The options are filled by
// position, so the order here must follow the fields of ProbeOption.
ProbeResult probe_result() {
  ProbeResult result;
  result.probe_id = "p7";
  result.url = "https://video.example/watch?v=1";
  result.title = "Talk";
  result.site = "video.example";
  result.duration = 212.5;
  result.thumbnail = "https://video.example/t.jpg";
  ProbeOption video{"137+140", MediaKind::video, "720p", "mp4", "avc1", "137+140", 720,
                    30,        52'428'800,       {}};
  ProbeOption audio{"140", MediaKind::audio, "Audio 128k", "m4a",        "mp4a",
                    "140", std::nullopt,     std::nullopt, std::nullopt, {}};
  result.options = {video, audio};
  result.entries = {{1, "https://video.example/watch?v=2", "Next", 61.0, std::nullopt}};
  result.subtitles = {{"en", "English", false}, {"de-orig", "German", true}};
  return result;
}

// Starts from the program's defaults, so changing a default also changes settings.json. The queue
// is appended, which leaves any default queues in front of it.
Settings settings() {
  Settings settings = make_default_settings();
  settings.download_dir = "/home/ann/Downloads";
  settings.queues.push_back(
      Queue{"q1765000000000", "Night", Schedule{1320, 360, {1, 2}}, WhenDoneAction::shut_down});
  settings.speed.profile = SpeedProfile{540, 1020, 500};
  return settings;
}

// The reply is written from the view made of the subscription, not from the subscription itself,
// so the golden file pins what make_subscription_view passes on.
SubscriptionView subscription() {
  Subscription s;
  s.id = "s1765000000000";
  s.url = "https://video.example/@chan";
  s.title = "Chan";
  s.quality = "720";
  s.every_hours = 12;
  s.queue = "main";
  s.last_check = 1'765'000'000'000;
  s.last_found = 2;
  s.total_found = 9;
  s.error = "Couldn't reach video.example.";
  s.seen = {"a", "b", "c"};
  return make_subscription_view(s);
}

TEST(GoldenRecords, TheProgramWritesTheSharedRecordsByteForByte) {
  const Queue night{"q1", "Night", {}, WhenDoneAction::shut_down};
  json::Writer grabber;
  // This record is written straight into a json::Writer instead of through reply_json; take() in
  // the table below then hands over the finished text, so the write has to come first.
  write_json(grabber, GrabberProgress{4, 17, false});
  // Each row pairs a golden file with the text from the writer the program uses for it. The
  // explicit std::uint64_t fixes the type of the removed download's number. 59,001 milliseconds
  // isn't a whole number of seconds, so any rounding would show in the file, and the line break in
  // the update notes must come out escaped, as JSON requires.
  const std::pair<std::string, std::string> cases[] = {
      {"download.json", reply_json(finished_download())},
      {"probe.json", write_probe_reply(probe_result())},
      {"settings.json", write_settings(settings())},
      {"subscription.json", reply_json(subscription())},
      {"events/download-update.json", reply_json(running_download())},
      {"events/download-removed.json", reply_json(std::uint64_t{12})},
      {"events/when-done.json",
       reply_json(when_done_notice(night, std::chrono::milliseconds(59'001)))},
      {"events/batch-progress.json", reply_json(commands::BatchProgress{3, 5, 2, 1})},
      {"events/app-update.json",
       write_app_update_info({"1.2.0", "1.1.1", "Faster downloads.\nFewer stalls."})},
      {"events/app-update-progress.json", reply_json(AppUpdateDownloaded{1'048'576, std::nullopt})},
      {"events/grabber-progress.json", grabber.take()},
  };
  // EXPECT rather than ASSERT lets one run report each file that differs.
  for (const auto& [name, written] : cases) {
    EXPECT_EQ(written, golden(name)) << name;
  }
}

}  // namespace
}  // namespace velmora
