// Addresses from anywhere (pasted, a page, a server's Location, a pipe request): the first
// line is parsed, the rest resolved against it as a link. An address in its normal form must
// parse back to itself.
#include "core/percent_encoding.h"
#include "core/unicode.h"
#include "core/url.h"
#include "fuzz/fuzz_input.h"

using velmora::Url;
using velmora::fuzz::require;

namespace {

void check_normal_form(const Url& url) {
  auto again = Url::parse(url.text());
  require(again.has_value(), "a normal-form address parses");
  require(again->text() == url.text(), "a normal-form address parses to itself");
  require(again->same_origin(url), "an address has its own origin");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, rest] = velmora::fuzz::split_first_line(velmora::fuzz::as_text(data, size));
  require(velmora::unicode::is_valid_utf8(velmora::percent_decode_utf8(first)),
          "percent decoding gives UTF-8");
  auto base = Url::parse(first);
  if (!base) return 0;
  check_normal_form(*base);
  check_normal_form(base->without_fragment());
  if (auto link = base->join(rest)) check_normal_form(*link);
  return 0;
}
