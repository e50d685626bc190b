// ffprobe's answer naming the audio codecs of a finished file: one name per line, trimmed, and
// the verdict on an mp4's sound track that follows from them.
#include "fuzz/fuzz_input.h"
#include "media/sound_track.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> codecs =
      velmora::read_codec_lines(velmora::fuzz::as_text(data, size));
  for (const std::string& codec : codecs) {
    require(!codec.empty(), "no blank codec name");
    require(codec.find('\n') == std::string::npos, "a codec name is one line");
    require(codec.front() != ' ' && codec.back() != ' ', "a codec name is trimmed");
  }
  const velmora::AudioCheck verdict = velmora::classify_mp4_audio("mp4", codecs);
  require(!codecs.empty() || std::holds_alternative<velmora::AudioMissing>(verdict),
          "no codec is no sound");
  require(codecs.empty() || std::holds_alternative<velmora::AudioFine>(
                                velmora::classify_mp4_audio("mkv", codecs)),
          "only mp4 is looked at");
  return 0;
}
