// The yt-dlp updater's update.json: whatever it holds reads as some state, and that state
// writes out and reads back equal.
#include "fuzz/fuzz_input.h"
#include "ytdlp/ytdlp_update_state.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto state = velmora::read_update_state_text(velmora::fuzz::as_text(data, size));
  const auto again = velmora::read_update_state_text(velmora::update_state_text(state));
  require(again == state, "a written update state reads back equal");
  return 0;
}
