// A power cut in the middle of a download: the disk keeps only what was synced, the database
// keeps its last saved row. Resuming from that must give the server's file or start over,
// never a file reported done with bytes that never reached the disk.
//
// The disk is simulated here: this program's own fdatasync (which the engine's calls reach
// first) keeps, for every part file, a copy of what the file held when the sync began. At the
// cut the part file is replaced by that copy (zeros when it was never synced) and the row by
// the one saved last.

#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <map>
#include <mutex>

#include "core/json/parser.h"
#include "loopback_manager_fixture.h"
#include "manager/job_actions.h"
#include "manager/manager_parts.h"

namespace {

// What a part file held at its last sync, by path; frozen at the cut.
struct SyncedDisk {
  std::mutex mutex;
  std::map<std::string, std::string> images;
  bool frozen = false;
};

SyncedDisk& disk() {
  static SyncedDisk instance;
  return instance;
}

std::string path_of(int fd) {
  char link[PATH_MAX] = {};
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

std::string read_all(int fd) {
  std::string content;
  char buffer[1 << 16];
  off_t offset = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n <= 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

}  // namespace

// Everything written before a sync begins is on the disk once it returns.
extern "C" int fdatasync(int fd) {
  using Real = int (*)(int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fdatasync"));
  const std::string path = path_of(fd);
  if (path.ends_with(".vlpart")) {
    std::string content = read_all(fd);
    std::lock_guard lock(disk().mutex);
    if (!disk().frozen) disk().images[path] = std::move(content);
  }
  return real(fd);
}

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t file_size = 6 * 1024 * 1024;

class PowerCutTest : public test::LoopbackManagerFixture {
 protected:
  void start() {
    ManagerSetup setup = base_setup();
    EngineTimings timings = test::quick_timings();
    timings.tick = 10ms;
    timings.durable_period = 100ms;
    setup.http_engine = std::make_shared<SegmentedHttpEngine>(timings);
    start_manager(std::move(setup));
    fs::create_directories(folder / "Downloads");
  }

  std::optional<StoredDownloadRow> stored_row(std::uint64_t id) const {
    auto store = ManagerParts::store(*manager).lock();
    for (auto& row : (*store)->load_download_rows()) {
      if (row.id == id) return row;
    }
    return std::nullopt;
  }

  static std::uint64_t downloaded_in(const StoredDownloadRow& row) {
    auto info = json::parse(row.info_json);
    const json::Value* downloaded = info ? info->find("downloaded") : nullptr;
    return downloaded && downloaded->is_number() ? downloaded->as_number().u64() : 0;
  }
};

TEST_F(PowerCutTest, ResumingAfterACutGivesTheServersFileNeverZeros) {
  start();
  auto added = add_file_of(server.url(fmt::format("/file?size={}&rate=1500000", file_size)));
  ASSERT_TRUE(added.has_value()) << added.error();
  const std::uint64_t id = added->id;

  // The cut comes once the saved row counts a good part of the file as done.
  std::optional<StoredDownloadRow> at_cut;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    at_cut = stored_row(id);
    if (at_cut && downloaded_in(*at_cut) >= file_size / 3) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(at_cut && downloaded_in(*at_cut) >= file_size / 3) << "no progress was saved";
  const fs::path part =
      std::get<FileJob>(ManagerParts::downloads(*manager).lock()->at(id).job).engine.part_path;
  std::string image;
  {
    std::lock_guard lock(disk().mutex);
    disk().frozen = true;
    auto it = disk().images.find(part.string());
    // Never synced: the file's length survived, its bytes did not.
    image = it != disk().images.end() ? it->second : std::string(file_size, '\0');
  }
  TearDown();

  std::ofstream(part, std::ios::binary | std::ios::trunc) << image;
  {
    auto store = Store::open(folder.path());
    ASSERT_TRUE(store.has_value());
    (*store)->save_download(id, at_cut->info_json, at_cut->job_json, at_cut->queue_pos);
  }
  start();
  resume_job(manager, id);
  ASSERT_TRUE(wait_state(id, DownloadState::done))
      << manager->get_download_info(id)->error.value_or("");
  std::ifstream file(*manager->get_download_info(id)->file, std::ios::binary);
  const std::string got(std::istreambuf_iterator<char>(file), {});
  ASSERT_EQ(got.size(), file_size);
  EXPECT_TRUE(got == test::file_body(0, file_size))
      << "the finished file differs from the server's";
}

}  // namespace
}  // namespace velmora
