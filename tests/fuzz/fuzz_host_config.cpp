// velmora-host.config.json beside the browser-extension host.
#include "fuzz/fuzz_input.h"
#include "host/app_discovery.h"

// The returned path is dropped, so only a crash or hang inside the reader fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)velmora::host::configured_app_path(velmora::fuzz::as_text(data, size), "/opt/velmora");
  return 0;
}
