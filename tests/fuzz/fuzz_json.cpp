// The strict JSON reader under every duplicate-key policy and a small depth limit; whatever it
// accepts must write out and read back to the same tree, in both layouts.
#include "core/json/parser.h"
#include "core/json/writer.h"
#include "fuzz/fuzz_input.h"

namespace json = velmora::json;
using velmora::fuzz::require;

namespace {

void check_round_trip(const json::Value& tree, json::Layout layout) {
  json::Writer writer(layout);
  writer.value(tree);
  json::ParseOptions options;
  options.max_depth = 1'000;
  auto again = json::parse(writer.text(), options);
  require(again.has_value(), "written JSON reads back");
  require(*again == tree, "written JSON reads back to the same tree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velmora::fuzz::as_text(data, size);
  for (auto duplicates : {json::DuplicateKeys::refuse, json::DuplicateKeys::keep_last,
                          json::DuplicateKeys::keep_all}) {
    auto tree = json::parse(text, {.duplicates = duplicates});
    if (!tree) {
      require(!tree.error().text().empty(), "a refusal says why");
      continue;
    }
    check_round_trip(*tree, json::Layout::compact);
    check_round_trip(*tree, json::Layout::pretty);
  }
  (void)json::parse(text, {.max_depth = 3});
  return 0;
}
