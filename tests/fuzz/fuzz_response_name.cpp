// The file name a server's response offers: the first line is the final address, the rest the
// response head's header lines. The name must come out as a usable file name.
#include "core/unicode.h"
#include "engine/file_name_fit.h"
#include "engine/response_file_name.h"
#include "fuzz/fuzz_input.h"
#include "manager/file_names.h"
#include "net/header_list.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [address, head] = velmora::fuzz::split_first_line(velmora::fuzz::as_text(data, size));
  const velmora::HeaderList headers = velmora::parse_header_lines(head);
  if (auto disposition = headers.text("Content-Disposition")) {
    (void)velmora::content_disposition_name(*disposition);
  }
  if (auto type = headers.text("Content-Type")) {
    (void)velmora::extension_for_content_type(*type);
  }
  (void)velmora::address_file_name(address);
  const std::string name = velmora::response_file_name(
      headers, address, [](std::string_view text) { return velmora::sanitize_file_name(text); });
  require(!name.empty(), "a response always gets a name");
  require(name.find('/') == std::string::npos && name.find('\0') == std::string::npos,
          "a response's name is one file name");
  require(name != "." && name != "..", "a response's name names no folder");
  require(name.size() <= velmora::max_target_name_bytes, "a response's name fits the limit");
  require(velmora::unicode::is_valid_utf8(name), "a response's name is UTF-8");
  return 0;
}
