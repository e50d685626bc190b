// A page as the grabber scans it: every link found is resolved against the page's address and
// put through the grabber's address rules, as the crawl does.
#include "core/unicode.h"
#include "core/url.h"
#include "fuzz/fuzz_input.h"
#include "grabber/address_rules.h"
#include "grabber/link_scanner.h"
#include "grabber/robots_rules.h"

using velmora::Url;
using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Url page = *Url::parse("https://www.example.com/music/index.html");
  static const std::vector<std::string> rules = {"/private", "/tmp*"};
  const std::string text = velmora::unicode::decode_utf8_lossy(velmora::fuzz::as_text(data, size));
  for (const std::string& raw : velmora::extract_links(text)) {
    require(!raw.empty(), "the scanner finds no empty links");
    auto resolved = page.join(raw);
    if (!resolved) continue;
    const Url link = resolved->without_fragment();
    (void)velmora::get_link_extension(link);
    (void)velmora::link_file_name(link);
    (void)velmora::is_same_site(link, page);
    (void)velmora::is_local_host(link);
    (void)velmora::robots_disallows(rules, link);
  }
  return 0;
}
