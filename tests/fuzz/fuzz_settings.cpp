// The settings reader (what the store holds and the page sends) and the catch-rule readers;
// a record that reads must write out, in both layouts, and read back equal.
#include "core/json/parser.h"
#include "fuzz/fuzz_input.h"
#include "settings/settings_json.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velmora::fuzz::as_text(data, size);
  if (auto settings = velmora::read_settings(text)) {
    auto compact = velmora::read_settings(velmora::write_settings(*settings));
    require(compact && *compact == *settings, "settings read back from the compact form");
    auto pretty = velmora::read_settings(velmora::write_settings_pretty(*settings));
    require(pretty && *pretty == *settings, "settings read back from the pretty form");
  }
  if (auto rules = velmora::read_catch_rules(text)) {
    auto again = velmora::read_catch_rules(velmora::write_catch_rules(*rules));
    require(again && *again == *rules, "catch rules read back");
  }
  if (auto tree = velmora::json::parse(text)) {
    velmora::CatchRules wire;
    (void)velmora::read_wire_catch_rules(*tree, wire);
  }
  return 0;
}
