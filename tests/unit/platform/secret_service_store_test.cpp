// The Secret Service store against a private session bus: once with no Secret Service on it,
// once with a GNOME Keyring daemon of its own (skipped where gnome-keyring is not installed).
// libsecret keeps its bus connection for the life of the process, so every scenario runs in a
// forked child that sets the bus address first.

#include "platform/secret_service_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "core/process.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempFolder;

// A session bus of our own that activates no services.
class PrivateBus {
 public:
  explicit PrivateBus(const fs::path& dir) {
    const fs::path config = dir / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    Command command;
    command.program = "dbus-daemon";
    command.args = {"--config-file=" + config.string(), "--print-address=1", "--nofork"};
    command.out = OutputSink::lines([this](std::string_view line) {
      if (address_.empty()) address_ = line;
    });
    auto started = Process::start(command);
    if (!started) return;
    daemon_ = std::move(*started);
    for (auto until = std::chrono::steady_clock::now() + 5s;
         address_.empty() && std::chrono::steady_clock::now() < until;) {
      if (daemon_->wait(std::chrono::steady_clock::now() + 20ms)) break;  // it ended
    }
  }

  const std::string& address() const { return address_; }

 private:
  std::string address_;
  std::optional<Process> daemon_;
};

// Runs `scenario` in a forked child whose libsecret talks to `bus_address`.
void run_on_bus(const std::string& bus_address, const std::function<void()>& scenario) {
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), 1);
        scenario();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// How many items the keyring holds for `target`, whoever they belong to.
int items_for(const char* target) {
  static const SecretSchema schema = {
      "com.orbelin.velmora.Credential",
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  GList* items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, nullptr, "target",
                                             target, nullptr);
  int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

TEST(SecretServiceStore, WithoutASecretServiceWritesFailAndReadsFindNothing) {
  TempFolder dir;
  PrivateBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  run_on_bus(bus.address(), [] {
    SecretServiceStore store;
    auto written = store.write("Velmora:proxy", "ann", "secret");
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find("Secret Service"), std::string::npos) << written.error();
    EXPECT_FALSE(store.read("Velmora:proxy").has_value());
    EXPECT_TRUE(store.targets("Velmora:").empty());
    store.remove("Velmora:proxy");
  });
}

TEST(SecretServiceStore, KeepsOneEntryPerTargetInARealKeyring) {
  if (!find_program_on_path("gnome-keyring-daemon")) GTEST_SKIP() << "gnome-keyring not installed";
  TempFolder dir;
  PrivateBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  fs::create_directory(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  Command keyring;
  keyring.program = "/bin/sh";
  // The login keyring is created with the password read from standard input, and unlocked.
  keyring.args = {"-c",
                  "printf test | exec gnome-keyring-daemon --foreground --components=secrets "
                  "--unlock"};
  keyring.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                 {"HOME", dir.path().string()},
                 {"XDG_RUNTIME_DIR", (dir / "run").string()},
                 {"XDG_DATA_HOME", std::nullopt},
                 {"XDG_CONFIG_HOME", std::nullopt}};
  auto daemon = Process::start(keyring);
  ASSERT_TRUE(daemon.has_value()) << daemon.error().message();

  run_on_bus(bus.address(), [] {
    SecretServiceStore store;
    const std::string astral = "p\xF0\x9F\x94\x91ss";  // a character outside the BMP
    auto first = store.write("Velmora:proxy", "ann", astral);
    for (auto until = std::chrono::steady_clock::now() + 5s;
         !first && std::chrono::steady_clock::now() < until;
         first = store.write("Velmora:proxy", "ann", astral)) {
      std::this_thread::sleep_for(50ms);  // the daemon is still claiming its name
    }
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(store.read("Velmora:proxy"), (StoredSecret{"ann", astral}));

    ASSERT_TRUE(store.write("Velmora:proxy", "bob", "").has_value());
    EXPECT_EQ(store.read("Velmora:proxy"), (StoredSecret{"bob", ""}));
    EXPECT_EQ(items_for("Velmora:proxy"), 1);

    ASSERT_TRUE(store.write("Velmora:login:example.org", "carol", "pw").has_value());
    ASSERT_TRUE(store.write("Velmora:download:s1:7", "ann@h.test", "pw").has_value());
    EXPECT_THAT(store.targets("Velmora:download:"), testing::ElementsAre("Velmora:download:s1:7"));
    EXPECT_THAT(store.targets("Velmora:"),
                testing::UnorderedElementsAre("Velmora:proxy", "Velmora:login:example.org",
                                              "Velmora:download:s1:7"));
    store.remove("Velmora:proxy");
    EXPECT_FALSE(store.read("Velmora:proxy").has_value());
    EXPECT_EQ(store.read("Velmora:login:example.org"), (StoredSecret{"carol", "pw"}));
    store.remove("Velmora:no-such-entry");
  });
}

}  // namespace
}  // namespace velmora
