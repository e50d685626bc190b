#pragma once
// The environment variables through which a test of the whole program puts loopback stand-ins
// and short waits in place of the real ones. They are all read here, and only when the test
// bridge is on (VELMORA_TEST_BRIDGE names a file): a program started without it reads none of
// them and keeps its real services and timings. An empty variable counts as unset.
//
//   VELMORA_TEST_BRIDGE             the file the test bridge announces itself in
//   VELMORA_TEST_CLOCK              "1": a clock whose local time the bridge sets
//   VELMORA_TEST_UPDATE_FEED        the program's update address
//   VELMORA_TEST_UPDATE_KEY         the key its update packages are signed with
//   VELMORA_TEST_CA_FILE            a certificate authority the updater trusts in place of the
//                                   system's
//   VELMORA_TEST_SERVICE            the base address of the report and change-notes services
//   VELMORA_TEST_WHEN_DONE_SECONDS  the when-done countdown, a whole number of seconds from 1
//
// Plain values; reading is safe from any thread while nothing changes the environment.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct TestKnobs {
  std::optional<std::string> bridge_file;  // none: the bridge is off and so is all the rest
  bool test_clock = false;
  std::optional<std::string> update_feed;
  std::optional<std::string> update_key;
  std::optional<std::string> ca_file;
  std::optional<std::string> service;
  std::optional<std::chrono::seconds> when_done_countdown;
};

// The value of an environment variable; none when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

TestKnobs read_test_knobs(const EnvironmentLookup& environment);
// From the process's environment.
TestKnobs read_test_knobs();

}  // namespace velmora
