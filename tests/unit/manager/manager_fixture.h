#pragma once
// A Manager on a real store in a temporary folder, with a manual clock, an
// update callback that records what it is given and a secret store in memory.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "manager/manager.h"
#include "manager/manager_parts.h"
#include "platform/memory_secret_store.h"
#include "storage/store.h"
#include "support/temp_folder.h"

namespace velmora::test {

// A Manager over a new store in `folder`, on `clock`, with site logins in memory: for the tests of
// the layers above that need one as it comes.
inline std::shared_ptr<Manager> make_plain_manager(const std::filesystem::path& folder,
                                                   const Clock& clock) {
  auto store = Store::open(folder);
  if (!store) throw std::runtime_error(store.error());
  ManagerSetup setup;
  setup.store = std::move(*store);
  setup.clock = &clock;
  setup.secret_store = std::make_shared<MemorySecretStore>();
  return Manager::create(std::move(setup));
}

class ManagerFixture : public ::testing::Test {
 protected:
  static constexpr std::int64_t start_ms = 1'700'000'000'000;

  std::unique_ptr<Store> open_store() {
    auto store = Store::open(folder.path());
    if (!store) throw std::runtime_error(store.error());
    return std::move(*store);
  }

  // The fixture's store, folders and clock, recording callbacks, `secrets`
  // as the proxy password's source and `secret_store` for site logins.
  ManagerSetup base_setup() {
    ManagerSetup setup;
    setup.store = open_store();
    setup.default_folder = folder / "Downloads";
    setup.ytdlp_cache_dir = folder / "yt-dlp";
    setup.update_callback = [this](const DownloadInfo& info) { updates.push_back(info); };
    setup.removal_callback = [this](std::uint64_t id) { removals.push_back(id); };
    setup.clock = &clock;
    setup.secret_store = secret_store;
    setup.read_secret = [this](std::string_view key) -> std::optional<std::string> {
      auto it = secrets.find(key);
      if (it == secrets.end()) return std::nullopt;
      return it->second;
    };
    return setup;
  }

  // Records updates unless `update_callback` is given.
  std::shared_ptr<Manager> make_manager(UpdateCallback update_callback = {}) {
    ManagerSetup setup = base_setup();
    if (update_callback) setup.update_callback = std::move(update_callback);
    return Manager::create(std::move(setup));
  }

  static DownloadInfo make_info(std::uint64_t id, DownloadState state) {
    DownloadInfo info;
    info.id = id;
    info.title = "file" + std::to_string(id) + ".zip";
    info.url = "https://example.com/file" + std::to_string(id) + ".zip";
    info.label = "Original file";
    info.ext = "zip";
    info.state = state;
    info.engine = "file";
    info.created_at = start_ms;
    info.queue_pos = static_cast<std::int64_t>(id);
    info.log = {{static_cast<std::uint64_t>(start_ms), "Added"}};
    return info;
  }

  static Job make_file_job(const std::filesystem::path& dir, const std::string& name) {
    FileJob job;
    job.dir = dir;
    job.file_name = name;
    job.engine.url = "https://example.com/" + name;
    job.engine.part_path = (dir / (name + ".vlpart"));
    job.engine.connections = 8;
    return job;
  }

  // For tests only: puts a download straight into the list in whatever
  // state it is given, bypassing add_from_probe and its checks (nothing is
  // saved or announced).
  static void insert(Manager& manager, DownloadInfo info, Job job) {
    DownloadEntry entry;
    entry.limiter = make_download_limiter(info.speed_limit_kbps, manager.clock());
    entry.queue_pos = info.queue_pos;
    entry.logged_state = info.state;
    entry.info = std::move(info);
    entry.job = std::move(job);
    const std::uint64_t id = entry.info.id;
    ManagerParts::downloads(manager).lock()->insert_or_assign(id, std::move(entry));
  }

  TempFolder folder;
  ManualClock clock{start_ms};
  std::vector<DownloadInfo> updates;
  std::vector<std::uint64_t> removals;
  // Set before the Manager reads them.
  std::map<std::string, std::string, std::less<>> secrets;
  std::shared_ptr<MemorySecretStore> secret_store = std::make_shared<MemorySecretStore>();
};

}  // namespace velmora::test
