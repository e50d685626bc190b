// store.json beside the program: whatever it holds gives three links, each empty or https.
#include "commands/extension_commands.h"
#include "fuzz/fuzz_input.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto links = velmora::read_store_links(velmora::fuzz::as_text(data, size));
  for (const std::string* link : {&links.chrome, &links.edge, &links.firefox}) {
    require(link->empty() || link->starts_with("https://"), "store links are https");
  }
  return 0;
}
