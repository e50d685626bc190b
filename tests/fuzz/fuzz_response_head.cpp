// The response head the engine acts on: the first line is the address that was asked for,
// the rest the head's header lines. Every reader answers within its promise: a back-off of at
// most a minute, a size or offset only from plain digits, a validator as the server sent it,
// and a redirect only to an http(s) address.
#include "core/url.h"
#include "engine/remote_file_probe.h"
#include "engine/segment_worker.h"
#include "fuzz/fuzz_input.h"
#include "net/header_list.h"
#include "net/header_text.h"
#include "net/validator.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [address, head] = velmora::fuzz::split_first_line(velmora::fuzz::as_text(data, size));
  const velmora::HeaderList headers = velmora::parse_header_lines(head);

  require(velmora::retry_after_seconds(headers) <= 60, "a back-off lasts at most a minute");
  const auto total = velmora::parse_content_range_total(headers);
  if (auto length = headers.text("Content-Length")) (void)velmora::read_header_number(*length);
  if (auto range = headers.text("Content-Range")) {
    require(velmora::is_header_text(*range), "a Content-Range read is header text");
    (void)velmora::content_range_starts_at(headers, 0);
    if (total) (void)velmora::content_range_starts_at(headers, *total);
  } else {
    require(!total, "no size without a Content-Range");
    require(!velmora::content_range_starts_at(headers, 0), "no start without a Content-Range");
  }
  if (auto validator = velmora::read_response_validator(headers)) {
    const std::string_view text = velmora::validator_text(*validator);
    require(velmora::is_header_text(text), "a validator is sendable as If-Range");
    if (const auto* tag = std::get_if<velmora::ETag>(&*validator)) {
      require(!tag->value.starts_with("W/"), "a weak entity tag is never kept");
    }
  }

  auto from = velmora::Url::parse(address);
  auto location = headers.find("Location");
  if (from && location) {
    if (auto next = from->join(*location)) {
      const velmora::Url target = next->without_fragment();
      require(!target.fragment().has_value(), "a redirect target has no fragment");
      require(target.text().find_first_of("\r\n") == std::string::npos,
              "a redirect target is one line");
    }
  }
  return 0;
}
