// yt-dlp's JSON description of a link, read as the media probe reads it and turned into the
// choices the user is shown; a list with choices must give one for every video quality word
// (an audio word finds none when nothing has sound).
#include "core/json/parser.h"
#include "fuzz/fuzz_input.h"
#include "media/format_options.h"
#include "media/ytdlp_info.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = velmora::json::parse(
      velmora::fuzz::as_text(data, size),
      {.max_depth = 128, .duplicates = velmora::json::DuplicateKeys::keep_last});
  if (!document) return 0;
  auto info = velmora::read_raw_info(*document);
  if (!info) {
    require(!info.error().empty(), "a refused record says why");
    return 0;
  }
  auto result = velmora::build_format_options("https://video.example.com/watch?v=1", *info, "x1");
  if (!result) return 0;
  for (const char* quality : {"best", "720", "1080"}) {
    auto option = velmora::pick_option_for_quality(result->options, quality);
    require(option.has_value() == !result->options.empty(), "a quality word finds an option");
  }
  (void)velmora::pick_option_for_quality(result->options, "mp3");
  (void)velmora::pick_option_for_quality(result->options, "audio");
  return 0;
}
