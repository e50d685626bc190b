#pragma once
// A Manager whose shared client talks to the loopback scenario server
// directly (no proxy from the environment), with short waits. TearDown stops
// every job and waits for the Manager's tasks, so no thread outlives a test.

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/segmented_engine.h"
#include "manager/add_download.h"
#include "manager/job_actions.h"
#include "manager/probe_url.h"
#include "manager_fixture.h"
#include "support/http/loopback_server.h"
#include "unit/engine/engine_loopback.h"

namespace velmora::test {

class LoopbackManagerFixture : public ManagerFixture {
 protected:
  void TearDown() override {
    if (manager) {
      EXPECT_TRUE(shut_down_jobs(*manager, std::chrono::seconds(10)));
    }
    manager.reset();
  }

  // `setup` is a base_setup() with the engines the test wants.
  void start_manager(ManagerSetup setup) {
    manager = Manager::create(std::move(setup));
    manager->replace_http_client(quick_client());
  }

  // A Manager whose jobs run on the real HTTP engine, with the Downloads folder made.
  void start_with_http_engine() {
    ManagerSetup setup = base_setup();
    setup.http_engine = std::make_shared<SegmentedHttpEngine>(quick_timings());
    start_manager(std::move(setup));
    std::filesystem::create_directories(folder / "Downloads");
  }

  // Probes `link` and adds its file, as the window does; the error's sentence when either fails.
  std::expected<DownloadInfo, std::string> add_file_of(const std::string& link) {
    auto probe = probe_url(*manager, link, std::nullopt);
    if (!probe) return std::unexpected(probe.error());
    DownloadRequest request;
    request.probe_id = probe->probe_id;
    request.option_id = "file";
    auto added = add_from_probe(manager, request);
    if (!added) return std::unexpected(added.error().message);
    return *added;
  }

  // Waits up to 10 s for the download to reach `state`.
  bool wait_state(std::uint64_t id, DownloadState state) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (manager->get_download_info(id)->state != state) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  LoopbackHttpServer server;
  std::shared_ptr<Manager> manager;
};

}  // namespace velmora::test
