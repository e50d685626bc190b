/*
 * Checks how the description yt-dlp gives of a link becomes the choices offered to the user. Small
 * builders make formats, with_formats wraps them in a RawInfo, and build_format_options returns
 * either a ProbeResult or a sentence that says why there is nothing to offer. Two recorded
 * fixtures cover a full video page and a list; the other cases change one or two properties at a
 * time. The last test takes finished options and picks one by a quality word.
 */
#include "media/format_options.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json/parser.h"
#include "support/fake_ytdlp.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;

RawInfo fixture(std::string_view name) {
  json::ParseOptions options;
  // When a key is repeated in the recording, its last value counts.
  options.duplicates = json::DuplicateKeys::keep_last;
  auto tree = json::parse(
      test::read_whole_file(std::string(VELMORA_MEDIA_FIXTURES) + "/" + std::string(name)),
      options);
  // Throws, so a broken recording fails the test at once instead of giving an empty result.
  if (!tree) throw std::runtime_error(tree.error().text());
  auto info = read_raw_info(*tree);
  if (!info) throw std::runtime_error(info.error());
  return *info;
}

// A format with picture only: the audio codec "none" says there is no sound, which differs from an
// unset one. The defaults are H.264 in mp4, so a test names just what it varies.
RawFormat video(std::string id, std::optional<std::uint32_t> width, std::uint32_t height,
                std::string vcodec = "avc1.640028", std::string ext = "mp4") {
  RawFormat f;
  f.format_id = std::move(id);
  f.ext = std::move(ext);
  f.width = width;
  f.height = height;
  f.vcodec = std::move(vcodec);
  f.acodec = "none";
  f.protocol = "https";
  return f;
}

RawFormat audio(std::string id, std::string ext, std::string acodec = "opus") {
  RawFormat f;
  f.format_id = std::move(id);
  f.ext = std::move(ext);
  f.vcodec = "none";
  f.acodec = std::move(acodec);
  f.protocol = "https";
  return f;
}

// Type, title and address stay unset, so results built from this also show the fallbacks.
RawInfo with_formats(std::vector<RawFormat> formats) {
  RawInfo info;
  info.formats = std::move(formats);
  return info;
}

std::vector<std::string> ids_of(const ProbeResult& result) {
  std::vector<std::string> ids;
  for (const ProbeOption& o : result.options)
    ids.push_back(o.id);
  return ids;
}

TEST(FormatOptionsTest, ARecordedVideoGivesItsChoicesInOrder) {
  auto result = build_format_options("https://video.example/v/abc", fixture("video.json"), "p7");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->probe_id, "p7");
  // The page's own address replaces the one that was asked for.
  EXPECT_EQ(result->url, "https://video.example/watch?v=abc123");
  EXPECT_EQ(result->title, "A Test Clip");
  EXPECT_EQ(result->site, "Videosite");
  EXPECT_EQ(result->duration, 212.5);
  EXPECT_EQ(result->thumbnail, "https://img.video.example/abc123.jpg");
  EXPECT_FALSE(result->item.has_value());
  EXPECT_FALSE(result->file.has_value());
  EXPECT_TRUE(result->entries.empty());
  // The DRM-flagged 2160 format, the storyboard and the "-drc" audio are left out.
  ASSERT_THAT(ids_of(*result), ElementsAre("v1080", "v720", "v360", "mp3", "m4a"));

  const ProbeOption& hd = result->options[0];
  EXPECT_EQ(hd.kind, MediaKind::video);
  EXPECT_EQ(hd.label, "1080p");
  EXPECT_EQ(hd.height, 1080u);
  EXPECT_EQ(hd.fps, 30u);
  EXPECT_EQ(hd.codec, "H.264");
  // yt-dlp tries the parts between slashes from left to right: the chosen pair, then this video
  // with whatever audio is best, then the video alone. This way a format that has gone since the
  // probe needn't fail the download.
  EXPECT_EQ(hd.selector, "137+140/137+bestaudio/137");
  EXPECT_EQ(hd.ext, "mp4");
  // One size per file to fetch, video then audio. The estimate is their sum, 117'000'000 +
  // 3'430'000 = 120'430'000.
  EXPECT_THAT(hd.part_sizes, ElementsAre(117000000u, 3430000u));
  EXPECT_EQ(hd.size_estimate, 120430000u);

  const ProbeOption& hls = result->options[1];
  EXPECT_EQ(hls.selector, "hls-1");
  EXPECT_EQ(hls.ext, "mp4");
  EXPECT_EQ(hls.label, "720p");
  // 2500 kbit/s over 212.5 s.
  EXPECT_THAT(hls.part_sizes, ElementsAre(66406250u));

  const ProbeOption& sd = result->options[2];
  EXPECT_EQ(sd.selector, "18");  // the one with its own audio wins the tie of codec and rate
  EXPECT_EQ(sd.size_estimate, 13000000u);
  EXPECT_EQ(sd.fps, 25u);

  const ProbeOption& mp3 = result->options[3];
  EXPECT_EQ(mp3.kind, MediaKind::audio);
  EXPECT_EQ(mp3.label, "MP3");
  EXPECT_EQ(mp3.ext, "mp3");
  EXPECT_EQ(mp3.selector, "bestaudio/best");
  EXPECT_FALSE(mp3.codec.has_value());
  EXPECT_EQ(mp3.size_estimate, 5100000u);  // 192 kbit/s over 212.5 s
  // The part is the source audio as fetched, while the estimate above is for the MP3 made from it,
  // 192'000 * 212.5 / 8 = 5'100'000 bytes. The two sizes differ on purpose.
  EXPECT_THAT(mp3.part_sizes, ElementsAre(3430000u));

  const ProbeOption& m4a = result->options[4];
  EXPECT_EQ(m4a.label, "M4A");
  EXPECT_EQ(m4a.codec, "AAC");
  EXPECT_EQ(m4a.selector, "bestaudio[ext=m4a]/bestaudio/best");
  EXPECT_EQ(m4a.size_estimate, 3430000u);

  ASSERT_EQ(result->subtitles.size(), 5u);
  EXPECT_EQ(result->subtitles[0], (SubtitleOption{"de", "Deutsch", false}));
  EXPECT_EQ(result->subtitles[4], (SubtitleOption{"en-orig", "English (automatic)", true}));
}

TEST(FormatOptionsTest, HeightTiersFollowTheShortSideOrNineSixteenthsOfTheLongOne) {
  struct Case {
    std::optional<std::uint32_t> width;
    std::uint32_t height;
    std::string id;
  };
  // 1920x800 counts as 1080, since 1920 * 9 / 16 = 1080 exceeds its short side, and an upright
  // 1080x1920 gets the same tier. Without a width the height decides: 1100 is close enough to
  // 1080, 1115 moves up to 1440. Above the known tiers the height keeps its own number, as with
  // 5000, and below them 144 is the least. A width of 0 is treated as unknown.
  const Case cases[] = {
      {1920, 1080, "v1080"},         {1080, 1920, "v1080"},
      {1920, 800, "v1080"},          {854, 480, "v480"},
      {std::nullopt, 1100, "v1080"}, {std::nullopt, 1115, "v1440"},
      {std::nullopt, 5000, "v5000"}, {0, 700, "v720"},
      {std::nullopt, 100, "v144"},
  };
  for (const Case& c : cases) {
    auto result = build_format_options("https://x.example/",
                                       with_formats({video("1", c.width, c.height)}), "p");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->options[0].id, c.id) << c.width.value_or(0) << "x" << c.height;
  }
}

TEST(FormatOptionsTest, FrameRatesRoundIntoTheLabelAboveThirty) {
  struct Case {
    double fps;
    std::string label;
    std::uint32_t rounded;
  };
  // The rate is rounded before it goes into the label, so 30.5 shows as 31. 29.97 rounds to 30 and
  // adds nothing.
  for (const Case& c :
       {Case{29.97, "1080p", 30}, Case{59.94, "1080p60", 60}, Case{30.5, "1080p31", 31}}) {
    RawFormat f = video("1", 1920, 1080);
    f.fps = c.fps;
    auto result = build_format_options("https://x.example/", with_formats({f}), "p");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->options[0].label, c.label);
    EXPECT_EQ(result->options[0].fps, c.rounded);
  }
}

TEST(FormatOptionsTest, TheCodecOutranksTheBitRateAndATieGoesToTheLaterFormat) {
  RawFormat vp9 = video("vp9", 1920, 1080, "vp9");
  // Ninety times the bit rate of the H.264 format, and still not chosen.
  vp9.tbr = 9000;
  RawFormat avc = video("avc", 1920, 1080, "avc1.64");
  avc.tbr = 100;
  auto result =
      build_format_options("https://x.example/", with_formats({vp9, avc, audio("a", "m4a")}), "p");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->options[0].selector, "avc+a/avc+bestaudio/avc");

  auto tie = build_format_options(
      "https://x.example/", with_formats({video("first", 1920, 1080), video("second", 1920, 1080)}),
      "p");
  ASSERT_TRUE(tie.has_value());
  // The formats are equal in all that is compared, so the later one wins. yt-dlp lists formats
  // from worst to best, which makes the later one the better guess.
  EXPECT_EQ(tie->options[0].selector, "second+bestaudio/second");
  // With no audio format listed, the container of bestaudio can't be known, so mkv is named, which
  // holds nearly any codec. Both parts are still listed, with unknown sizes.
  EXPECT_EQ(tie->options[0].ext, "mkv");
  EXPECT_THAT(tie->options[0].part_sizes, ElementsAre(std::nullopt, std::nullopt));
}

TEST(FormatOptionsTest, AVideoWithoutAudioIsPairedWithAnAudioOfAFittingContainer) {
  auto mp4 = build_format_options("https://x.example/",
                                  with_formats({video("137", 1920, 1080), audio("251", "webm"),
                                                audio("140", "m4a", "mp4a.40.2")}),
                                  "p");
  ASSERT_TRUE(mp4.has_value());
  // The m4a audio fits an mp4 video, so it's preferred to the webm one and the pair can stay an
  // mp4.
  EXPECT_EQ(mp4->options[0].selector, "137+140/137+bestaudio/137");
  EXPECT_EQ(mp4->options[0].ext, "mp4");

  auto only_webm = build_format_options(
      "https://x.example/", with_formats({video("137", 1920, 1080), audio("251", "webm")}), "p");
  ASSERT_TRUE(only_webm.has_value());
  EXPECT_EQ(only_webm->options[0].selector, "137+251/137+bestaudio/137");
  // The only audio there is gets used even if it doesn't fit, and the container changes to mkv.
  EXPECT_EQ(only_webm->options[0].ext, "mkv");

  auto webm_pair = build_format_options("https://x.example/",
                                        with_formats({video("248", 1920, 1080, "vp9", "webm"),
                                                      audio("140", "m4a"), audio("251", "webm")}),
                                        "p");
  ASSERT_TRUE(webm_pair.has_value());
  EXPECT_EQ(webm_pair->options[0].selector, "248+251/248+bestaudio/248");
  // Even a matching webm pair is merged into mkv. Here the fit decides just which audio is taken.
  EXPECT_EQ(webm_pair->options[0].ext, "mkv");

  // A video whose audio is not described counts as having some.
  RawFormat unknown_audio = video("22", 1280, 720);
  // Unset, not "none": nothing says that the sound is missing. Adding a second audio track could
  // double it, so the format is asked for alone.
  unknown_audio.acodec.reset();
  auto alone = build_format_options("https://x.example/", with_formats({unknown_audio}), "p");
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->options[0].selector, "22");
  EXPECT_THAT(ids_of(*alone), ElementsAre("v720"));
}

TEST(FormatOptionsTest, BestAudioRanksLanguageChannelsCodecProtocolThenRate) {
  // Each format is strong in a property that ranks low and weak in one that ranks higher, so a
  // wrong order of comparisons changes a winner.
  RawFormat surround = audio("surround", "m4a", "mp4a.40.2");
  surround.audio_channels = 6;
  RawFormat stereo = audio("stereo", "m4a", "opus");
  stereo.audio_channels = 2;
  RawFormat preferred = audio("preferred", "m4a", "opus");
  preferred.language_preference = 10;
  preferred.audio_channels = 8;
  RawFormat fast = audio("fast", "m4a", "opus");
  fast.abr = 320;
  fast.protocol = "m3u8";
  RawFormat slow = audio("slow", "webm", "opus");
  slow.tbr = 64;

  auto pick = [](std::vector<const RawFormat*> formats, std::optional<std::string_view> ext) {
    const RawFormat* best = pick_best_audio_format(formats, ext);
    // A null result means that no format passed the filter; the word "none" makes it comparable.
    return best ? best->format_id : std::string("none");
  };
  // The language preference of 10 outweighs everything else, even the eight channels.
  EXPECT_EQ(pick({&surround, &stereo, &preferred}, std::nullopt), "preferred");
  // Six channels don't put surround ahead of plain stereo.
  EXPECT_EQ(pick({&surround, &stereo}, std::nullopt), "stereo");
  EXPECT_EQ(pick({&stereo, &fast}, std::nullopt), "stereo");
  // Protocol comes before rate: 64 kbit/s over https beats 320 over m3u8.
  EXPECT_EQ(pick({&fast, &slow}, std::nullopt), "slow");
  // The extension filter applies before the ranking, so the format that just lost now wins.
  EXPECT_EQ(pick({&fast, &slow}, "m4a"), "fast");
  EXPECT_EQ(pick({&fast}, "webm"), "none");
}

TEST(FormatOptionsTest, WhatIsLeftDecidesTheChoicesOrTheSentence) {
  // The flag can be any JSON value. True and the word "maybe" count as protected, the number 1
  // doesn't.
  RawFormat locked = video("locked", 1920, 1080);
  locked.has_drm = json::Value(true);
  RawFormat maybe = audio("maybe", "m4a");
  maybe.has_drm = json::Value("maybe");
  RawFormat number_flag = audio("numbered", "m4a");
  number_flag.has_drm = json::Value(1);
  // No codecs and no height: the shape of a direct link to a file that yt-dlp can fetch but not
  // describe.
  RawFormat bare;
  bare.format_id = "0";
  bare.ext = "bin";
  bare.filesize = 42;
  RawFormat storyboard = bare;
  storyboard.format_id = "sb";
  // Storyboards are sheets of preview pictures, not media, so they are dropped even when nothing
  // else is there.
  storyboard.protocol = "mhtml";
  RawInfo live = with_formats({video("1", 1920, 1080)});
  live.is_live = true;

  // This sentence is given when protection is what removed the formats. An empty list gets the
  // general one below.
  EXPECT_EQ(build_format_options("https://x.example/", with_formats({locked, maybe}), "p"),
            std::unexpected(std::string(
                "This media is DRM-protected. Velmora doesn't download protected content.")));
  EXPECT_EQ(build_format_options("https://x.example/", live, "p"),
            std::unexpected(std::string("Live streams aren't supported yet.")));
  EXPECT_EQ(build_format_options("https://x.example/", with_formats({}), "p"),
            std::unexpected(std::string("No downloadable media found at this link.")));
  EXPECT_EQ(build_format_options("https://x.example/", with_formats({storyboard}), "p"),
            std::unexpected(std::string("No downloadable media found at this link.")));

  auto mixed = build_format_options("https://x.example/", with_formats({locked, number_flag}), "p");
  ASSERT_TRUE(mixed.has_value());
  // The protected video is left out without an error, because the audio that remains still gives
  // two choices.
  EXPECT_THAT(ids_of(*mixed), ElementsAre("mp3", "m4a"));

  RawInfo file = with_formats({video("locked2", 100, 100), bare});
  file.formats[0].has_drm = json::Value(true);
  file.title.reset();
  file.id = "the-id";
  auto original = build_format_options("https://x.example/f", file, "p");
  ASSERT_TRUE(original.has_value());
  // With the protected format gone only the undescribed one is left, and it becomes a single
  // choice instead of a video or audio one.
  ASSERT_THAT(ids_of(*original), ElementsAre("file"));
  EXPECT_EQ(original->options[0].label, "Original file");
  EXPECT_EQ(original->options[0].kind, MediaKind::file);
  EXPECT_EQ(original->options[0].selector, "best");
  EXPECT_EQ(original->options[0].ext, "bin");
  EXPECT_EQ(original->options[0].size_estimate, 42u);
  // The description names no page address, so the requested one stays. The title falls back to the
  // id, and the site stays empty.
  EXPECT_EQ(original->url, "https://x.example/f");
  EXPECT_EQ(original->title, "the-id");
  EXPECT_EQ(original->site, "");
}

TEST(FormatOptionsTest, AListKeepsItsOpenableItemsOnceWithTheirPositions) {
  auto result = build_format_options("https://video.example/list", fixture("playlist.json"), "p9");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->url, "https://video.example/playlist?list=PL1");
  EXPECT_EQ(result->title, "Uploads");
  EXPECT_EQ(result->site, "VideositeTab");
  EXPECT_TRUE(result->options.empty());
  EXPECT_TRUE(result->subtitles.empty());
  EXPECT_FALSE(result->duration.has_value());
  // The index is the item's place in the list as yt-dlp gave it, so dropping unusable or repeated
  // items leaves gaps: 1, 3, 6. An item without a title shows its id, as v3, and without an id its
  // address.
  EXPECT_THAT(
      result->entries,
      ElementsAre(
          ProbeEntry{1, "https://video.example/watch?v=1", "One", 60.5,
                     "https://img.video.example/1b.jpg"},
          ProbeEntry{3, "https://video.example/watch?v=3", "v3", std::nullopt, std::nullopt},
          ProbeEntry{6, "https://video.example/watch?v=6", "https://video.example/watch?v=6",
                     std::nullopt, "https://img.video.example/6.jpg"}));

  RawInfo big;
  big.type = "playlist";
  big.entries.emplace();
  for (int i = 1; i <= 5000; ++i) {
    RawEntry entry;
    // The addresses repeat after 2500 items. The first 300 are all different, so the limit of 300
    // is reached at index 300, before any repeat.
    entry.url = fmt::format("https://video.example/watch?v={}", i % 2500);
    big.entries->push_back(entry);
  }
  auto capped = build_format_options("https://video.example/list", big, "p");
  ASSERT_TRUE(capped.has_value());
  ASSERT_EQ(capped->entries.size(), 300u);
  EXPECT_EQ(capped->entries.back().index, 300u);
  EXPECT_EQ(capped->title, "Media list");

  // Entries stay unset here, which must be handled like a list with nothing usable in it.
  RawInfo unusable;
  unusable.type = "playlist";
  EXPECT_EQ(
      build_format_options("https://video.example/list", unusable, "p"),
      std::unexpected(std::string("This page lists media, but none of the items can be opened.")));
}

TEST(FormatOptionsTest, AQualityWordPicksAnOption) {
  auto option = [](std::string id, MediaKind kind, std::optional<std::uint32_t> height) {
    ProbeOption o;
    o.id = std::move(id);
    o.kind = kind;
    o.height = height;
    return o;
  };
  const std::vector<ProbeOption> videos{
      option("v1080", MediaKind::video, 1080), option("v720", MediaKind::video, 720),
      option("v480", MediaKind::video, 480), option("mp3", MediaKind::audio, std::nullopt),
      option("m4a", MediaKind::audio, std::nullopt)};
  const std::vector<ProbeOption> no_mp3{option("v720", MediaKind::video, 720),
                                        option("ogg", MediaKind::audio, std::nullopt)};
  const std::vector<ProbeOption> files{option("x", MediaKind::audio, std::nullopt),
                                       option("file", MediaKind::file, std::nullopt)};
  const std::vector<ProbeOption> unsized{option("a", MediaKind::video, std::nullopt),
                                         option("b", MediaKind::video, 720),
                                         option("c", MediaKind::video, std::nullopt)};
  struct Case {
    // Points to the lists above instead of copying them; they outlive the cases.
    const std::vector<ProbeOption>* options;
    std::string_view quality;
    std::optional<std::string> id;
  };
  // A number picks the tallest video no higher than it, so "+1000" gives 720, and when all are
  // higher the lowest, so "100" gives 480. Words that aren't a plain height, such as "720p" or
  // "-720", act like "best". Without an MP3 choice any audio will do, and without a video the
  // original file is taken, even if an audio option stands before it.
  const Case cases[] = {
      {&videos, "720", "v720"},          {&videos, "+1000", "v720"}, {&videos, "100", "v480"},
      {&videos, "best", "v1080"},        {&videos, "720p", "v1080"}, {&videos, "", "v1080"},
      {&videos, "mp3", "mp3"},           {&videos, "audio", "m4a"},  {&no_mp3, "mp3", "ogg"},
      {&no_mp3, "audio", "ogg"},         {&files, "mp3", "x"},       {&files, "720", "file"},
      {&files, "best", "file"},          {&unsized, "100", "c"},     {&unsized, "best", "b"},
      {&videos, "99999999999", "v1080"}, {&videos, "-720", "v1080"},
  };
  for (const Case& c : cases) {
    // Videos without a height rank below the others: "best" passes over a for b with its 720, and
    // "100" finds c, the later of the two unsized ones.
    auto picked = pick_option_for_quality(*c.options, c.quality);
    EXPECT_EQ(picked ? std::optional(picked->id) : std::nullopt, c.id) << c.quality;
  }
  EXPECT_FALSE(pick_option_for_quality({}, "best").has_value());
  const std::vector<ProbeOption> only_unsized{option("a", MediaKind::video, std::nullopt),
                                              option("b", MediaKind::video, 480)};
  // The unknown height counts as the lowest, so a is taken though b has a known 480.
  EXPECT_EQ(pick_option_for_quality(only_unsized, "100")->id, "a");
}

}  // namespace
}  // namespace velmora
