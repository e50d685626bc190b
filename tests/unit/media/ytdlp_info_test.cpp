/*
 * Checks how yt-dlp's JSON is read into RawInfo and the structs inside it. read_text joins the two
 * steps, parsing text into a JSON tree and reading the tree into typed fields, and each test goes
 * through it. The first test fixes the fault texts, the second the defaults and the leniency
 * towards odd input, and the third a recorded document. Reading is all or nothing: one bad field
 * deep inside yields a fault and no partial result.
 */
#include "media/ytdlp_info.h"

#include <gtest/gtest.h>

#include "core/json/parser.h"
#include "support/fake_ytdlp.h"

namespace velmora {
namespace {

// Parsed as the probe parses yt-dlp's output.
std::expected<RawInfo, std::string> read_text(std::string_view text) {
  json::ParseOptions options;
  // With keep_last a repeated key is no fault and its last value counts, which the "old" and "new"
  // titles below rely on.
  options.duplicates = json::DuplicateKeys::keep_last;
  auto tree = json::parse(text, options);
  // The prefix keeps the two kinds of failure apart: a table entry with malformed JSON could not
  // pass as a read fault, since no expected text starts with "parse: ".
  if (!tree) return std::unexpected("parse: " + tree.error().text());
  return read_raw_info(*tree);
}

TEST(YtdlpInfoTest, AFaultAnywhereFailsTheWholeDocumentWithItsDescription) {
  struct Case {
    std::string_view document;
    std::string_view fault;
  };
  // The integers sit right at the edges: 4294967296 is one more than a u32 holds, and 2147483648
  // one more than an i32. 720.0 is refused as a height although it is whole, because the number's
  // written form counts. Null is a fault for the formats list and the caption maps, and inside
  // lists, unlike for the optional fields in the next test.
  const Case cases[] = {
      {R"({"formats": null})", "invalid type: null, expected a sequence"},
      {R"({"entries": [null]})", "invalid type: null, expected struct RawEntry"},
      {R"({"formats": [{"format_id": "a"}, {"ext": "mp4"}]})", "missing field `format_id`"},
      {R"({"formats": [{"format_id": null}]})", "invalid type: null, expected a string"},
      {R"({"formats": [{"format_id": "a", "height": 720.0}]})",
       "invalid type: floating point `720.0`, expected u32"},
      {R"({"formats": [{"format_id": "a", "height": -1}]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"formats": [{"format_id": "a", "width": 4294967296}]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"formats": [{"format_id": "a", "language_preference": 2147483648}]})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"formats": [{"format_id": "a", "fps": "30"}]})",
       "invalid type: string \"30\", expected f64"},
      {R"({"formats": [{"format_id": 137}]})", "invalid type: integer `137`, expected a string"},
      {R"({"subtitles": {"en": null}})", "invalid type: null, expected a sequence"},
      {R"({"subtitles": null})", "invalid type: null, expected a map"},
      {R"({"automatic_captions": []})", "invalid type: sequence, expected a map"},
      {R"({"subtitles": {"en": [null]}})", "invalid type: null, expected struct RawSub"},
      {R"({"entries": [{"thumbnails": [{"id": "0"}]}]})", "missing field `url`"},
      {R"({"entries": [{"thumbnails": null}]})", "invalid type: null, expected a sequence"},
      {R"({"is_live": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"title": true})", "invalid type: boolean `true`, expected a string"},
      {R"({"duration": {}})", "invalid type: map, expected f64"},
      {R"("a page")", "invalid type: string \"a page\", expected struct RawInfo"},
      {R"(7)", "invalid type: integer `7`, expected struct RawInfo"},
      {R"(null)", "invalid type: null, expected struct RawInfo"},
      {R"([])", "invalid type: sequence, expected struct RawInfo"},
  };
  for (const Case& c : cases) {
    // Comparing with std::unexpected also fails when the document was read without a fault, so no
    // separate check for a value is needed.
    EXPECT_EQ(read_text(c.document), std::unexpected(std::string(c.fault))) << c.document;
  }
}

TEST(YtdlpInfoTest, AbsentAndNullFieldsTakeTheirDefaultsAndForeignKeysAreSkipped) {
  auto empty = read_text(R"({"foo": [1, {"bar": null}], "formats_x": null, "_version": {}})");
  ASSERT_TRUE(empty.has_value()) << empty.error();
  // One optional with a value makes the whole expression true, so this asks that all five are
  // absent. Lists and maps have no absent state here and come out empty.
  EXPECT_FALSE(empty->id || empty->title || empty->duration || empty->type || empty->entries);
  EXPECT_TRUE(empty->formats.empty());
  EXPECT_TRUE(empty->subtitles.empty());
  EXPECT_TRUE(empty->automatic_captions.empty());

  // The entries here are lenient on purpose: fps takes the integer 30 as 30.0, has_drm keeps
  // whatever JSON value it finds, even a string, and a subtitle may lack its url or its name.
  auto info = read_text(R"({"title": "old", "title": "new", "entries": null, "duration": 12.25,
    "formats": [{"format_id": "a", "fps": 30, "has_drm": "maybe", "vcodec": null},
                {"format_id": "b", "has_drm": null, "language_preference": -2}],
    "subtitles": {"en": [{"url": "x"}, {"name": "English"}]}})");
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->title, "new");
  EXPECT_FALSE(info->entries.has_value());
  EXPECT_EQ(info->duration, 12.25);
  ASSERT_EQ(info->formats.size(), 2u);
  EXPECT_EQ(info->formats[0].fps, 30.0);
  EXPECT_EQ(info->formats[0].has_drm, json::Value("maybe"));
  EXPECT_FALSE(info->formats[0].vcodec.has_value());
  // A null has_drm counts as absent and is not kept as a JSON null.
  EXPECT_FALSE(info->formats[1].has_drm.has_value());
  EXPECT_EQ(info->formats[1].language_preference, -2);
  // The size is asserted first because the lines below index into the list.
  ASSERT_EQ(info->subtitles.at("en").size(), 2u);
  EXPECT_FALSE(info->subtitles.at("en")[0].name.has_value());
  EXPECT_EQ(info->subtitles.at("en")[1].name, "English");
}

TEST(YtdlpInfoTest, ReadsARecordedVideoDocument) {
  auto info = read_text(test::read_whole_file(VELMORA_MEDIA_FIXTURES "/video.json"));
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->id, "abc123");
  EXPECT_EQ(info->extractor_key, "Videosite");
  EXPECT_EQ(info->is_live, false);
  EXPECT_EQ(info->type, "video");
  // ASSERT rather than EXPECT: with fewer formats, formats[9] below would read past the end.
  ASSERT_EQ(info->formats.size(), 13u);
  const RawFormat& f = info->formats[9];
  EXPECT_EQ(f.format_id, "137");
  EXPECT_EQ(f.width, 1920u);
  EXPECT_EQ(f.height, 1080u);
  // Exact comparison works because the decimal in the document and the literal here round to the
  // same double.
  EXPECT_EQ(f.fps, 29.97);
  EXPECT_EQ(f.filesize, 117000000.0);
  EXPECT_EQ(f.has_drm, json::Value(false));
  EXPECT_EQ(info->subtitles.size(), 4u);
  EXPECT_EQ(info->automatic_captions.size(), 3u);
}

}  // namespace
}  // namespace velmora
