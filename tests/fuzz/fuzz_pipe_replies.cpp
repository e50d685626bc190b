// One frame body as a pipe client receives it from the program: a reply that reads must write
// out and read back equal.
#include "fuzz/fuzz_input.h"
#include "ipc/wire/from_app.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reply = velmora::ipc::read_from_app(velmora::fuzz::as_text(data, size));
  if (!reply) return 0;
  auto again = velmora::ipc::read_from_app(velmora::ipc::write_from_app(*reply));
  require(again && *again == *reply, "a written reply reads back equal");
  return 0;
}
