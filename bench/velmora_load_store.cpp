// velmora-load-store DATA_FOLDER: opens DATA_FOLDER/velmora.db and builds the Manager from it as
// the program's set-up does (every row read, active ones paused, every row saved again), then
// prints how long that took in milliseconds: the store's open, the Manager's build, and the
// process's processor time for both; then how long the page's list of every download takes to
// copy and write. For the store-loading benchmark (bench/load-store).

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "core/json/writer.h"
#include "manager/manager.h"
#include "platform/heap_settings.h"
#include "platform/memory_secret_store.h"
#include "storage/store.h"

using namespace velmora;

namespace {

double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-load-store DATA_FOLDER\n");
    return 2;
  }
  apply_heap_settings();  // as the program does
  const double cpu_before = cpu_ms();
  const auto started = std::chrono::steady_clock::now();
  auto store = Store::open(argv[1]);
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().c_str());
    return 1;
  }
  const double opened = since_ms(started);
  ManagerSetup setup;
  setup.store = std::move(*store);
  setup.default_folder = argv[1];
  setup.secret_store = std::make_shared<MemorySecretStore>();
  const auto building = std::chrono::steady_clock::now();
  auto manager = Manager::create(std::move(setup));
  const double built = since_ms(building);
  std::printf("open %.1f build %.1f cpu %.1f\n", opened, built, cpu_ms() - cpu_before);
  // The page's list of every download: as the list command wrote it from copies, and as it does.
  const auto listing = std::chrono::steady_clock::now();
  const auto downloads = manager->collect_downloads();
  const double collected = since_ms(listing);
  json::Writer w(json::Layout::compact, downloads.size() * 1024);
  w.value(downloads);
  const std::string copied_list = w.take();
  const double copied = since_ms(listing);
  const auto writing = std::chrono::steady_clock::now();
  const std::string list = manager->downloads_json();
  std::printf("list from copies: copy %.1f write %.1f; in place: %.1f (%zu bytes, %s)\n", collected,
              copied - collected, since_ms(writing), list.size(),
              list == copied_list ? "the same" : "DIFFERENT");
  manager->begin_closing();
  manager->wait_for_tasks(std::chrono::seconds(10));
  return 0;
}
