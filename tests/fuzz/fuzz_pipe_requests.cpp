// One frame body as the running program receives it (from the browser-extension host or a
// second start): a request that reads must write out and read back equal.
#include "fuzz/fuzz_input.h"
#include "ipc/wire/to_app.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto request = velmora::ipc::read_to_app(velmora::fuzz::as_text(data, size));
  if (!request) return 0;
  auto again = velmora::ipc::read_to_app(velmora::ipc::write_to_app(*request));
  require(again && *again == *request, "a written request reads back equal");
  return 0;
}
