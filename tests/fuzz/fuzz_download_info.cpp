// A stored download record (the store's `info` column): a record that reads must write out
// and read back equal, and the store's streamed read must accept exactly what the tree read
// accepts, to the same record.
#include "fuzz/fuzz_input.h"
#include "manager/download_info.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velmora::fuzz::as_text(data, size);
  auto info = velmora::read_download_info(text);
  auto streamed = velmora::json::read_streamed<velmora::DownloadInfo>(
      text, [](velmora::json::Cursor& c, velmora::DownloadInfo& out) { return read(c, out); });
  require(streamed.has_value() == info.has_value(),
          "the streamed read accepts what the tree read does");
  if (!info) return 0;
  require(*streamed == *info, "the streamed read gives the same record");
  auto again = velmora::read_download_info(velmora::write_info_json(*info));
  require(again && *again == *info, "a written download record reads back equal");
  return 0;
}
