// A download writes only into a part file it made itself: a file already standing at its part
// file's name (another download's finished file, anything a user put there) moves the
// download to its next free name on its first run and is never emptied, written or deleted;
// later runs of the same download keep using the part file they made.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "engine/segmented_engine.h"
#include "loopback_manager_fixture.h"
#include "manager/file_names.h"
#include "manager/job_actions.h"
#include "manager/manager_parts.h"
#include "manager/queue_pump.h"
#include "unit/engine/file_contents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t file_size = 300'000;
constexpr std::string_view foreign_bytes = "a finished file of another download";

class PartFileOwnershipTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override {
    ManagerSetup setup = base_setup();
    setup.http_engine = std::make_shared<SegmentedHttpEngine>(test::quick_timings());
    start_manager(std::move(setup));
    fs::create_directories(downloads_dir());
    set_max_concurrent(0);
  }

  fs::path downloads_dir() const { return folder / "Downloads"; }

  void set_max_concurrent(std::uint64_t max) {
    ManagerParts::settings(*manager).lock()->max_concurrent = max;
  }

  // A queued download of `target` named "file", as an add makes it; it waits until start().
  std::uint64_t add_queued(std::string_view target) {
    const std::uint64_t id = manager->take_download_id();
    DownloadInfo info = make_info(id, DownloadState::queued);
    info.title = "file";
    info.url = server.url(target);
    FileJob job;
    job.dir = downloads_dir();
    job.file_name = "file";
    job.engine.url = info.url;
    job.engine.part_path = part_file_path(downloads_dir() / "file");
    job.engine.total = file_size;
    job.engine.ranges = true;
    job.engine.connections = 2;
    insert(*manager, std::move(info), std::move(job));
    return id;
  }

  void start() {
    set_max_concurrent(3);
    pump_queue(manager);
  }

  void expect_done_as(std::uint64_t id, std::string_view name) {
    ASSERT_TRUE(wait_state(id, DownloadState::done))
        << manager->get_download_info(id)->error.value_or("");
    const DownloadInfo info = *manager->get_download_info(id);
    EXPECT_EQ(info.title, name);
    EXPECT_EQ(info.file, (downloads_dir() / name).string());
    EXPECT_TRUE(test::read_all(downloads_dir() / name) == test::file_body(0, file_size));
  }

  static bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  FileJob job_of(std::uint64_t id) const {
    return std::get<FileJob>(ManagerParts::downloads(*manager).lock()->at(id).job);
  }

  void put_foreign_file(const fs::path& path) const { std::ofstream(path) << foreign_bytes; }
};

TEST_F(PartFileOwnershipTest, AFirstRunMovesToTheNextFreeNameWhenItsPartFileNameIsTaken) {
  const std::uint64_t id = add_queued(fmt::format("/file?size={}", file_size));
  put_foreign_file(downloads_dir() / "file.vlpart");
  start();
  expect_done_as(id, "file (1)");
  EXPECT_EQ(test::read_all(downloads_dir() / "file.vlpart"), foreign_bytes);
  EXPECT_EQ(job_of(id).file_name, "file (1)");
}

TEST_F(PartFileOwnershipTest, LaterRunsKeepTheirOwnPartFile) {
  // Paused while the first answer is still on its way: the part file is made and still
  // empty. Then paused again with bytes on disk, and once more with the file deleted.
  const std::uint64_t id =
      add_queued(fmt::format("/file?size={}&rate=200000&head_delay=5&only_first=1", file_size));
  const fs::path part = downloads_dir() / "file.vlpart";
  start();
  ASSERT_TRUE(wait_for([&] { return fs::exists(part); }));
  pause_job(*manager, id);
  ASSERT_TRUE(wait_state(id, DownloadState::paused));
  EXPECT_TRUE(job_of(id).engine.owns_part_file);

  resume_job(manager, id);
  ASSERT_TRUE(wait_for([&] { return manager->get_download_info(id)->downloaded > 0; }));
  pause_job(*manager, id);
  ASSERT_TRUE(wait_state(id, DownloadState::paused));
  EXPECT_EQ(job_of(id).engine.part_path, part);

  fs::remove(part);
  resume_job(manager, id);
  expect_done_as(id, "file");
  EXPECT_FALSE(fs::exists(downloads_dir() / "file (1).vlpart"));
}

TEST_F(PartFileOwnershipTest, TheClaimIsStoredBeforeAnyByteArrives) {
  // A process killed mid-download resumes from its stored row, which must already say the
  // part file is its own.
  const std::uint64_t id =
      add_queued(fmt::format("/file?size={}&head_delay=5&only_first=1", file_size));
  start();
  ASSERT_TRUE(wait_for([&] {
    auto store = ManagerParts::store(*manager).lock();
    for (const auto& row : (*store)->load_download_rows()) {
      if (row.id != id) continue;
      auto job = read_job(row.job_json);
      return job && std::get<FileJob>(*job).engine.owns_part_file;
    }
    return false;
  }));
  EXPECT_EQ(manager->get_download_info(id)->downloaded, 0u);
}

TEST_F(PartFileOwnershipTest, CancellingADownloadThatNeverRanLeavesAFileAtItsPartNameAlone) {
  const std::uint64_t id = add_queued(fmt::format("/file?size={}", file_size));
  put_foreign_file(downloads_dir() / "file.vlpart");
  cancel_job(manager, id);
  ASSERT_TRUE(manager->wait_for_tasks(10s));
  EXPECT_EQ(test::read_all(downloads_dir() / "file.vlpart"), foreign_bytes);
}

}  // namespace
}  // namespace velmora
