#include "commands/link_commands.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/http/loopback_server.h"
#include "unit/commands/commands_fixture.h"
#include "unit/engine/engine_loopback.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class LinkCommandsTest : public test::CommandsFixture {
 protected:
  void SetUp() override {
    CommandsFixture::SetUp();
    fs::create_directories(folder / "Downloads");
    manager->replace_http_client(test::quick_client());
  }

  static std::string progress(int done, int total, int added, int skipped) {
    return fmt::format(R"({{"done":{},"total":{},"added":{},"skipped":{}}})", done, total, added,
                       skipped);
  }

  // The keys of a JSON object reply, in their order.
  static std::vector<std::string> keys_of(const std::string& json) {
    std::vector<std::string> keys;
    auto value = json::parse(json);
    if (value && value->is_object())
      for (const auto& member : value->as_object())
        keys.push_back(member.key);
    return keys;
  }

  // A media listing's entry: three video heights and two audio choices.
  static ProbeResult list_entry(const MediaProbeRequest& request) {
    ProbeResult result;
    result.probe_id = request.probe_id;
    result.url = request.link;
    result.title = fmt::format("Entry {}", request.item.value_or(0));
    result.site = "Example";
    result.item = request.item;
    for (std::uint32_t height : {1080u, 720u, 480u}) {
      ProbeOption option;
      option.id = fmt::format("v{}", height);
      option.label = fmt::format("{}p", height);
      option.ext = "mp4";
      option.height = height;
      result.options.push_back(option);
    }
    for (std::string_view id : {"mp3", "m4a"}) {
      ProbeOption option;
      option.id = std::string(id);
      option.kind = MediaKind::audio;
      option.label = std::string(id);
      option.ext = std::string(id);
      result.options.push_back(option);
    }
    return result;
  }

  test::LoopbackHttpServer server;
};

TEST_F(LinkCommandsTest, AProbeRepliesWhatTheLinkOffersUnderANewProbeId) {
  const std::string link = server.url("/file?size=2000");
  const CommandReply first = call("probe_url", fmt::format(R"({{"url": "{}"}})", link));
  const CommandReply second =
      call("probe_url", fmt::format(R"({{"url": "{}", "item": null}})", link));
  ASSERT_TRUE(first.ok) << first.json;
  EXPECT_THAT(keys_of(first.json), ElementsAre("probeId", "url", "title", "duration", "thumbnail",
                                               "site", "options", "item", "entries", "subtitles"));
  EXPECT_THAT(first.json, StartsWith(R"({"probeId":"p)"));
  EXPECT_NE(
      first.json.find(
          R"("options":[{"id":"file","kind":"file","label":"Original file","height":null,)"
          R"("fps":null,"codec":null,"ext":"","sizeEstimate":2000}],"item":null,"entries":[],)"
          R"("subtitles":[]})"),
      std::string::npos)
      << first.json;
  const auto id_of = [](const std::string& json) {
    return json.substr(12, json.find('"', 12) - 12);
  };
  EXPECT_NE(id_of(first.json), id_of(second.json));
  EXPECT_TRUE(manager->clone_probe(id_of(first.json)));

  EXPECT_EQ(call("probe_url", R"({"url": "ftp://example.com/a"})"),
            rejected_text("Enter a link starting with http:// or https://"));
}

TEST_F(LinkCommandsTest, ABatchKeepsEachHttpLinkOnceAndReportsEveryStep) {
  const std::string link = server.url("/file?size=10");
  const std::string texts =
      fmt::format(R"([" {0} ", "{0}", "HTTPS://127.0.0.1/x", "ftp://a/b", ""])", link);
  EXPECT_EQ(call_now("batch_add",
                     fmt::format(R"({{"urls": {}, "queue": "main", "audio": false}})", texts)),
            resolved("1"));
  ASSERT_TRUE(host.recorded_events().wait_for("batch-progress", 1));
  EXPECT_THAT(host.recorded_events().payloads("batch-progress"), ElementsAre(progress(1, 1, 1, 0)));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/file?size=10");

  // The same link again is a duplicate, which the add refuses: it counts as skipped.
  call_now("batch_add", fmt::format(R"({{"urls": ["{}"], "queue": "main", "audio": true}})", link));
  ASSERT_TRUE(host.recorded_events().wait_for("batch-progress", 2));
  EXPECT_EQ(host.recorded_events().payloads("batch-progress")[1], progress(1, 1, 0, 1));
  EXPECT_EQ(manager->collect_downloads().size(), 1u);

  ASSERT_TRUE(host.runtime().wait_blocking_idle(std::chrono::seconds(10)));
  EXPECT_EQ(call_now("batch_add", R"({"urls": [], "queue": "main", "audio": false})"),
            resolved("0"));
  EXPECT_EQ(host.runtime().blocking_count(), 0u) << "nothing to do, no task";
}

TEST_F(LinkCommandsTest, AListAddsEachChosenEntryInTheQualityAskedFor) {
  media->answer_probe = [](const MediaProbeRequest& request, JobControl&) {
    return std::expected<ProbeResult, std::string>(list_entry(request));
  };
  const std::string link = server.url("/status/404");
  const std::string request = fmt::format(
      R"({{"request": {{"url": "{}", "items": [3, 3], "quality": "720", "folder": true,)"
      R"( "title": "My list", "numbered": true, "queue": "main"}}}})",
      link);
  EXPECT_EQ(call_now("add_list", request), resolved("2"));
  ASSERT_TRUE(host.recorded_events().wait_for("batch-progress", 2));
  EXPECT_THAT(host.recorded_events().payloads("batch-progress"),
              ElementsAre(progress(1, 2, 1, 0), progress(2, 2, 1, 1)));

  const auto probes = media->probes();
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].item, 3u);
  EXPECT_THAT(probes[0].probe_id, StartsWith("l"));
  const auto downloads = manager->collect_downloads();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].label, "720p");
  const DownloadEntry added = entry(downloads[0].id);
  const auto* job = std::get_if<MediaJob>(&added.job);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->number, 3u);
  EXPECT_EQ(job->dir, folder / "Downloads" / "My list");
}

TEST_F(LinkCommandsTest, AListRequestNeedsAllSevenFields) {
  EXPECT_EQ(
      call_now("add_list", R"({"request": {"url": "https://a/", "items": [1], "quality": "best",
                                     "folder": false, "title": "t", "queue": "main"}})"),
      rejected_text("invalid args `request` for command `add_list`: missing field `numbered`"));
  EXPECT_EQ(call_now("add_list", R"({"request": ["https://a/", [1], "best", false, "t", false]})"),
            rejected_text("invalid args `request` for command `add_list`: invalid length 6, "
                          "expected struct ListRequest with 7 elements"));
  EXPECT_EQ(
      call_now("add_list", R"({"request": ["https://a/", [], "best", false, "t", false, "main"]})"),
      resolved("0"));
}

TEST_F(LinkCommandsTest, AListFileIsReadUpToOneMebibyteOfUtf8) {
  ScriptedFileDialogs& dialogs = host.scripted_dialogs();
  const fs::path exact = folder / "exact.txt";
  const fs::path over = folder / "over.txt";
  const fs::path binary = folder / "binary.txt";
  std::ofstream(exact) << std::string(1'048'576, 'a');
  std::ofstream(over) << std::string(1'048'577, 'a');
  std::ofstream(binary) << "https://a/\xff\xfe";
  for (const fs::path& file : {exact, over, binary})
    dialogs.answer_next(file);
  dialogs.answer_next(std::nullopt);

  const CommandReply read = call("pick_link_list");
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.json.size(), 1'048'576u + 2);
  EXPECT_EQ(call("pick_link_list"),
            rejected_error("error", "That file is too big for a list of links (over 1 MB)."));
  EXPECT_EQ(call("pick_link_list"), rejected_error("error", "stream did not contain valid UTF-8"));
  EXPECT_EQ(call("pick_link_list"), resolved("null"));
  const FileDialogRequest expected{
      {FileTypeFilter{"Text", {"txt", "csv", "list"}}}, "", std::nullopt};
  EXPECT_EQ(dialogs.shown().at(0), (ShownFileDialog{FileDialogKind::open, expected}));
}

TEST_F(LinkCommandsTest, LinksWaitingForTheWindowAreTakenOnce) {
  urls->push("https://a.example/1");
  urls->push("https://a.example/2");
  EXPECT_EQ(call_now("take_open_urls"),
            resolved(R"(["https://a.example/1","https://a.example/2"])"));
  EXPECT_EQ(call_now("take_open_urls"), resolved("[]"));
}

}  // namespace
}  // namespace velmora
