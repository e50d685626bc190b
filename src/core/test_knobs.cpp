/*
 * Fills a TestKnobs through a lookup function, so that one set of rules serves both the process's
 * environment and any other source of values. The bridge variable is asked for first and gates the
 * rest: without it the defaults come back and no further lookup is made.
 */
#include "core/test_knobs.h"

#include <charconv>
#include <cstdlib>

namespace velmora {
namespace {

// A whole number of seconds from 1; none for anything else.
std::optional<std::chrono::seconds> whole_seconds(std::string_view text) {
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // An unsigned target makes from_chars refuse a minus sign and report a number too large for it;
  // the end check refuses trailing text. So "15" gives 15 seconds, while "15s", "-1" and "0" give
  // none.
  if (error != std::errc() || end != text.data() + text.size() || seconds == 0) {
    return std::nullopt;
  }
  return std::chrono::seconds(seconds);
}

}  // namespace

TestKnobs read_test_knobs(const EnvironmentLookup& environment) {
  auto value = [&](std::string_view name) -> std::optional<std::string> {
    auto text = environment(name);
    if (!text || text->empty()) return std::nullopt;
    return text;
  };
  TestKnobs knobs;
  knobs.bridge_file = value("VELMORA_TEST_BRIDGE");
  if (!knobs.bridge_file) return knobs;
  knobs.test_clock = value("VELMORA_TEST_CLOCK") == "1";
  knobs.update_feed = value("VELMORA_TEST_UPDATE_FEED");
  knobs.update_key = value("VELMORA_TEST_UPDATE_KEY");
  knobs.ca_file = value("VELMORA_TEST_CA_FILE");
  knobs.service = value("VELMORA_TEST_SERVICE");
  if (auto seconds = value("VELMORA_TEST_WHEN_DONE_SECONDS")) {
    knobs.when_done_countdown = whole_seconds(*seconds);
  }
  return knobs;
}

TestKnobs read_test_knobs() {
  return read_test_knobs([](std::string_view name) -> std::optional<std::string> {
    const char* text = std::getenv(std::string(name).c_str());
    if (text == nullptr) return std::nullopt;
    return std::string(text);
  });
}

}  // namespace velmora
