// A stored download record (the store's `info` column): a record that reads must write out
// and read back equal.
#include "fuzz/fuzz_input.h"
#include "manager/download_info.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto info = velmora::read_download_info(velmora::fuzz::as_text(data, size));
  if (!info) return 0;
  auto again = velmora::read_download_info(velmora::write_info_json(*info));
  require(again && *again == *info, "a written download record reads back equal");
  return 0;
}
