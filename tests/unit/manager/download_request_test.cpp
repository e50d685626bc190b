/*
 * Checks how the JSON of a download request becomes a DownloadRequest. Both tests go through one
 * helper that parses and reads in a single step; one compares accepted texts with the values they
 * should give, the other looks for the fault in the message of a refused text.
 */
#include "manager/download_request.h"

#include <gtest/gtest.h>

#include "core/json/parser.h"

namespace velmora {
namespace {

std::expected<DownloadRequest, json::Error> read_request(std::string_view text) {
  return json::read_document<DownloadRequest>(
      text, json::ParseOptions{.duplicates = json::DuplicateKeys::refuse},
      [](const json::Value& v, DownloadRequest& out) { return read(v, out); });
}

TEST(DownloadRequest, TheWindowsFormAndTheProgramsOwnFormRead) {
  auto window =
      read_request(R"({"probeId":"p3","optionId":"mp3","dir":"","mp3Bitrate":320,"force":false,)"
                   R"("subtitles":null,"section":{"start":1.5,"end":9,"exact":true}})");
  ASSERT_TRUE(window.has_value()) << window.error().message;
  // Only four fields are set, so the empty dir, the false force and the null subtitles of the text
  // must equal the defaults.
  DownloadRequest want;
  want.probe_id = "p3";
  want.option_id = "mp3";
  want.mp3_bitrate = 320;
  want.section = Section{1.5, 9, true};
  EXPECT_EQ(*window, want);

  // The keys come in another order, force is left out and extra is unknown; none of that may stop
  // the read.
  auto own = read_request(
      R"({"dir":"/srv/media","optionId":"137","probeId":"s1","queue":"night","number":7,)"
      R"("subfolder":"Talks","subtitles":{"langs":["en"],"embed":false},"extra":1})");
  ASSERT_TRUE(own.has_value()) << own.error().message;
  EXPECT_FALSE(own->force);
  EXPECT_EQ(own->queue, "night");
  EXPECT_EQ(own->number, 7u);
  EXPECT_EQ(own->subfolder, "Talks");
  EXPECT_EQ(own->subtitles, (Subtitles{{"en"}, false}));
}

TEST(DownloadRequest, RefusesWhatTheReaderRefuses) {
  struct Case {
    std::string_view text;
    std::string_view fault;
  };
  // A null force is refused, although subtitles accepts null above.
  const Case cases[] = {
      {R"({"optionId":"file","dir":""})", "missing field `probeId`"},
      {R"({"probeId":"p","optionId":"file","dir":"","force":null})",
       "invalid type: null, expected a boolean"},
      {R"({"probeId":"p","optionId":"file","dir":"","mp3Bitrate":-1})",
       "invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) {
    auto read = read_request(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_NE(read.error().message.find(c.fault), std::string::npos) << read.error().message;
  }
}

}  // namespace
}  // namespace velmora
