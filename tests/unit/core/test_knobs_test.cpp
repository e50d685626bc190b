#include "core/test_knobs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Environment = std::map<std::string, std::string, std::less<>>;

TestKnobs knobs_of(const Environment& environment) {
  return read_test_knobs([&](std::string_view name) -> std::optional<std::string> {
    auto it = environment.find(name);
    return it == environment.end() ? std::nullopt : std::optional(it->second);
  });
}

const Environment every_knob = {
    {"VELMORA_TEST_CLOCK", "1"},
    {"VELMORA_TEST_UPDATE_FEED", "https://127.0.0.1:4000/latest.json"},
    {"VELMORA_TEST_UPDATE_KEY", "RWQkey"},
    {"VELMORA_TEST_CA_FILE", "/tmp/ca.pem"},
    {"VELMORA_TEST_SERVICE", "http://127.0.0.1:4001"},
    {"VELMORA_TEST_WHEN_DONE_SECONDS", "2"},
};

TEST(TestKnobs, WithoutTheBridgeNoKnobIsHonoured) {
  for (const std::string bridge : {"<unset>", ""}) {
    Environment environment = every_knob;
    if (bridge != "<unset>") environment.emplace("VELMORA_TEST_BRIDGE", bridge);
    const TestKnobs knobs = knobs_of(environment);
    EXPECT_FALSE(knobs.bridge_file) << bridge;
    EXPECT_FALSE(knobs.test_clock);
    EXPECT_FALSE(knobs.update_feed);
    EXPECT_FALSE(knobs.update_key);
    EXPECT_FALSE(knobs.ca_file);
    EXPECT_FALSE(knobs.service);
    EXPECT_FALSE(knobs.when_done_countdown);
  }
}

TEST(TestKnobs, WithTheBridgeEachKnobIsRead) {
  Environment environment = every_knob;
  environment.emplace("VELMORA_TEST_BRIDGE", "/tmp/run/bridge.json");
  const TestKnobs knobs = knobs_of(environment);
  EXPECT_EQ(knobs.bridge_file, "/tmp/run/bridge.json");
  EXPECT_TRUE(knobs.test_clock);
  EXPECT_EQ(knobs.update_feed, "https://127.0.0.1:4000/latest.json");
  EXPECT_EQ(knobs.update_key, "RWQkey");
  EXPECT_EQ(knobs.ca_file, "/tmp/ca.pem");
  EXPECT_EQ(knobs.service, "http://127.0.0.1:4001");
  EXPECT_EQ(knobs.when_done_countdown, 2s);
}

TEST(TestKnobs, OnlyOneTurnsTheClockOnAndOnlyAWholePositiveNumberSetsTheCountdown) {
  const std::pair<std::string, bool> clocks[] = {
      {"1", true}, {"0", false}, {"yes", false}, {"", false}};
  for (const auto& [value, on] : clocks) {
    const Environment environment = {{"VELMORA_TEST_BRIDGE", "b"}, {"VELMORA_TEST_CLOCK", value}};
    EXPECT_EQ(knobs_of(environment).test_clock, on) << value;
  }
  const std::pair<std::string, std::optional<std::chrono::seconds>> countdowns[] = {
      {"2", 2s}, {"0", {}}, {"-1", {}}, {"1.5", {}}, {"x", {}}, {"", {}}, {" 3", {}}};
  for (const auto& [value, countdown] : countdowns) {
    const Environment environment = {{"VELMORA_TEST_BRIDGE", "b"},
                                     {"VELMORA_TEST_WHEN_DONE_SECONDS", value}};
    EXPECT_EQ(knobs_of(environment).when_done_countdown, countdown) << value;
  }
}

}  // namespace
}  // namespace velmora
