// The yt-dlp project's release record as the release feed answers it, and the checksum texts
// of its files.
#include "fuzz/fuzz_input.h"
#include "ytdlp/ytdlp_release.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto release = velmora::read_release(velmora::fuzz::as_text(data, size));
  if (!release) {
    require(!release.error().empty(), "a refused release says why");
    return 0;
  }
  for (const velmora::YtdlpAsset& asset : release->assets) {
    if (asset.digest) {
      auto digest = velmora::parse_sha256_digest(*asset.digest);
      require(!digest || digest->size() == 64, "a checksum has 64 digits");
    }
  }
  (void)velmora::find_linux_asset(release->assets);
  return 0;
}
