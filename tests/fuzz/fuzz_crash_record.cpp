// crash.json as found in the data folder at start: a record that reads must write out and
// read back equal.
#include "diagnostics/crash_record.h"
#include "fuzz/fuzz_input.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto crash = velmora::read_crash_json(velmora::fuzz::as_text(data, size));
  if (!crash) return 0;
  auto again = velmora::read_crash_json(velmora::write_crash_json(*crash));
  require(again && *again == *crash, "a written crash record reads back equal");
  return 0;
}
