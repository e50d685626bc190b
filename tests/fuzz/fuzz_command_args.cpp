// The page's command arguments that carry a request: start_download's and add_list's, read as
// the command layer reads them from the call's JSON.
#include "commands/list_request.h"
#include "core/json/parser.h"
#include "fuzz/fuzz_input.h"
#include "manager/download_request.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto tree = velmora::json::parse(velmora::fuzz::as_text(data, size));
  if (!tree) return 0;
  velmora::DownloadRequest download;
  if (auto read = velmora::read(*tree, download); !read) {
    require(!read.error().text().empty(), "a refused download request says why");
  }
  velmora::ListRequest list;
  if (auto read = velmora::read(*tree, list); !read) {
    require(!read.error().text().empty(), "a refused list request says why");
  }
  return 0;
}
