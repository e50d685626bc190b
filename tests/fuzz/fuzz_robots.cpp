// A site's robots.txt as the grabber reads it, and its rules held against a few addresses.
#include "core/unicode.h"
#include "core/url.h"
#include "fuzz/fuzz_input.h"
#include "grabber/robots_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rules = velmora::parse_robots_txt(
      velmora::unicode::decode_utf8_lossy(velmora::fuzz::as_text(data, size)));
  for (const char* address : {"https://example.com/", "https://example.com/files/a%20b.zip?x=1",
                              "http://example.com/private/*/index.html"}) {
    (void)velmora::robots_disallows(rules, *velmora::Url::parse(address));
  }
  return 0;
}
