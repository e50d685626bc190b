#pragma once
// A Manager whose jobs run on the fake engines, with short retry waits and a
// virus scan that records what it is asked and can be held up. Downloads
// are put into the list as the add does; TearDown shuts the jobs down and
// waits for every task, so no test leaves a thread behind.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_engines.h"
#include "manager/job_actions.h"
#include "manager/manager.h"
#include "manager/manager_parts.h"
#include "manager/queue_pump.h"
#include "manager_fixture.h"

namespace velmora::test {

class RunnerFixture : public ManagerFixture {
 protected:
  void SetUp() override { manager = make_runner_manager(); }

  void TearDown() override {
    release_scans();
    if (manager) {
      EXPECT_TRUE(shut_down_jobs(*manager, 10s));
    }
    manager.reset();
  }

  std::shared_ptr<Manager> make_runner_manager(const Clock* use_clock = nullptr,
                                               std::shared_ptr<SecretStore> use_secrets = {}) {
    ManagerSetup setup = base_setup();
    if (use_clock) setup.clock = use_clock;
    if (use_secrets) setup.secret_store = std::move(use_secrets);
    setup.http_engine = http;
    setup.media_engine = media;
    setup.timings.delete_retry_wait = 1ms;
    setup.timings.schedule_period = 2ms;
    setup.scan_file = [this](const std::filesystem::path& file) { return scan(file); };
    return Manager::create(std::move(setup));
  }

  static std::string link_of(std::uint64_t id) {
    return "https://example.com/file" + std::to_string(id) + ".zip";
  }
  std::filesystem::path dir_of(std::uint64_t id) const {
    return folder / ("d" + std::to_string(id));
  }

  // A download in `state` of `queue`; its queue position is its id unless given.
  void add_file(std::uint64_t id, std::string queue = "main",
                DownloadState state = DownloadState::queued,
                std::optional<std::int64_t> queue_pos = {}) {
    DownloadInfo info = make_info(id, state);
    info.queue = std::move(queue);
    if (queue_pos) info.queue_pos = *queue_pos;
    insert(*manager, std::move(info),
           make_file_job(dir_of(id), "file" + std::to_string(id) + ".zip"));
  }

  void add_media(std::uint64_t id, DownloadState state = DownloadState::queued) {
    DownloadInfo info = make_info(id, state);
    info.engine = "media";
    MediaJob job;
    job.url = link_of(id);
    job.dir = dir_of(id);
    insert(*manager, std::move(info), std::move(job));
  }

  void set_max_concurrent(std::uint64_t max) {
    ManagerParts::settings(*manager).lock()->max_concurrent = max;
  }

  DownloadInfo info(std::uint64_t id) const { return manager->get_download_info(id).value(); }

  DownloadEntry entry(std::uint64_t id) const {
    return ManagerParts::downloads(*manager).lock()->at(id);
  }

  bool wait_for(const std::function<bool()>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  bool wait_state(std::uint64_t id, DownloadState state) const {
    return wait_for([&] { return manager->get_download_info(id)->state == state; });
  }

  // Waits until the job has applied its outcome (its control is gone).
  bool wait_ended(std::uint64_t id) const {
    return wait_for([&] { return !ManagerParts::downloads(*manager).lock()->at(id).control; });
  }

  // Updates so far; they are recorded under `downloads`.
  std::vector<DownloadInfo> recorded_updates() const {
    auto downloads = ManagerParts::downloads(*manager).lock();
    return updates;
  }

  std::vector<std::string> log_texts(std::uint64_t id) const {
    std::vector<std::string> texts;
    for (const LogLine& line : info(id).log)
      texts.push_back(line.text);
    return texts;
  }

  // The row as stored, read back through the store.
  std::optional<DownloadInfo> stored(std::uint64_t id) const {
    auto store = ManagerParts::store(*manager).lock();
    for (const auto& row : (*store)->load_download_rows()) {
      if (row.id == id) return read_download_info(row.info_json).value();
    }
    return std::nullopt;
  }

  // The job as stored, read back through the store.
  Job stored_job(std::uint64_t id) const {
    auto store = ManagerParts::store(*manager).lock();
    for (const auto& row : (*store)->load_download_rows()) {
      if (row.id == id) return read_job(row.job_json).value();
    }
    throw std::runtime_error("no stored row");
  }

  // The scan answers `scan_outcome`; with `hold_scans` it first waits for
  // release_scans().
  ScanReport scan(const std::filesystem::path& file) {
    std::unique_lock lock(scan_mutex);
    scanned.push_back(file);
    scan_changed.notify_all();
    scan_changed.wait(lock, [&] { return !hold_scans; });
    if (scan_throws) throw std::runtime_error("scanner crashed");
    return {ScannerKind::defender, scan_outcome};
  }
  void release_scans() {
    std::lock_guard lock(scan_mutex);
    hold_scans = false;
    scan_changed.notify_all();
  }
  std::vector<std::filesystem::path> scanned_files() {
    std::lock_guard lock(scan_mutex);
    return scanned;
  }

  std::shared_ptr<FakeHttpEngine> http = std::make_shared<FakeHttpEngine>();
  std::shared_ptr<FakeMediaEngine> media = std::make_shared<FakeMediaEngine>();
  std::shared_ptr<Manager> manager;

  std::mutex scan_mutex;
  std::condition_variable scan_changed;
  std::vector<std::filesystem::path> scanned;
  ScanOutcome scan_outcome = ScanOutcome::clean;
  bool hold_scans = false;
  bool scan_throws = false;
};

}  // namespace velmora::test
