// The rules of the sound-track check; the check with the real ffprobe and ffmpeg is in
// media_job_test.cpp.

#include "media/sound_track.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::ElementsAre;

std::string verdict(const AudioCheck& check) {
  if (std::holds_alternative<AudioFine>(check)) return "fine";
  if (std::holds_alternative<AudioMissing>(check)) return "no audio";
  return "fix " + std::get<AudioNeedsFix>(check).codec;
}

TEST(SoundTrackTest, OnlyAnMp4WhoseFirstSoundIsNeitherAacNorMp3IsRepaired) {
  struct Case {
    std::string ext;
    std::vector<std::string> codecs;
    std::string verdict;
  };
  const std::vector<Case> cases{
      {"mkv", {"opus"}, "fine"},
      {"mp4", {"opus"}, "fix opus"},
      {"MP4", {"vorbis"}, "fix vorbis"},
      {"mp4", {"aac", "opus"}, "fine"},
      {"mp4", {"mp3"}, "fine"},
      {"mp4", {"AAC"}, "fix AAC"},
      {"mp4", {"opus", "aac"}, "fix opus"},
      {"webm", {}, "no audio"},
      {"mp4", {}, "no audio"},
      {"", {"opus"}, "fine"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verdict(classify_mp4_audio(c.ext, c.codecs)), c.verdict)
        << c.ext << " " << ::testing::PrintToString(c.codecs);
  }
}

TEST(SoundTrackTest, CodecNamesAreTheNonBlankLinesOfFfprobe) {
  EXPECT_THAT(read_codec_lines("\n  \r\naac\r\n\n opus \n\n"), ElementsAre("aac", "opus"));
  EXPECT_THAT(read_codec_lines("vor\xffis"), ElementsAre("vor\xEF\xBF\xBDis"));
  EXPECT_TRUE(read_codec_lines("").empty());
}

TEST(SoundTrackTest, TheRepairWritesBesideTheFileUnderAMarkedName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/v/clip.mp4", "/v/clip.vlaudio.mp4"},  {"/v/clip.MP4", "/v/clip.vlaudio.MP4"},
      {"/v/a.b.mp4", "/v/a.b.vlaudio.mp4"},    {"/v/noext", "/v/noext.vlaudio.mp4"},
      {"/v/.mp4", "/v/.mp4.vlaudio.mp4"},      {"/v/\xff.mp4", "/v/video.vlaudio.mp4"},
      {"/v/clip.\xff", "/v/clip.vlaudio.mp4"},
  };
  for (const auto& [file, temporary] : cases) {
    EXPECT_EQ(repair_temporary_path(file), temporary) << file;
  }
  EXPECT_EQ(file_extension("/v/clip.MP4"), "MP4");
  EXPECT_EQ(file_extension("/v/.mp4"), "");
  EXPECT_EQ(file_extension("/v/clip.\xff"), "");
}

TEST(SoundTrackTest, AFailedRepairIsToldWithFfmpegsLastLine) {
  EXPECT_EQ(repair_warning("opus", repair_failure_detail("first\n  clip.vlaudio.mp4: No space left "
                                                         "on device \r\n\n")),
            "The opus sound may not play in some players (clip.vlaudio.mp4: No space left on "
            "device).");
  EXPECT_EQ(repair_warning("vorbis", repair_failure_detail(" \n")),
            "The vorbis sound may not play in some players (ffmpeg failed).");
}

}  // namespace
}  // namespace velmora
