#include "manager/download_list_json.h"

#include <algorithm>
#include <vector>

#include "core/json/writer.h"
#include "core/worker_threads.h"

namespace velmora {
namespace {

// Records per slice: a few milliseconds of writing against the tens of microseconds a thread
// takes to start.
constexpr std::size_t slice_records = 512;
// The text a record takes, about: slices are written without regrowing.
constexpr std::size_t record_bytes = 1024;

// The records of one slice as an array of their own; the list takes what is inside its brackets.
std::string write_slice(std::span<const DownloadInfo* const> records) {
  json::Writer w(json::Layout::compact, records.size() * record_bytes + 2);
  w.begin_array();
  for (const DownloadInfo* record : records)
    write_json(w, *record);
  w.end_array();
  return w.take();
}

// Runs work(0) .. work(count - 1) on the caller and up to `helpers` threads beside it.
template <class Work>
void spread(std::size_t count, std::size_t helpers, const Work& work) {
  WorkerThreads workers(helpers);
  for (std::size_t i = 0; i < count; ++i)
    workers.add([&work, i] { work(i); });
  workers.finish();
}

}  // namespace

std::string write_download_list(std::span<const DownloadInfo* const> records) {
  const std::size_t slices = (records.size() + slice_records - 1) / slice_records;
  const std::size_t helpers =
      std::min(cores_beside_caller(), slices - std::min<std::size_t>(slices, 1));
  std::vector<std::string> texts(slices);
  spread(slices, helpers, [&](std::size_t i) {
    texts[i] = write_slice(records.subspan(
        i * slice_records, std::min(slice_records, records.size() - i * slice_records)));
  });
  // Each slice goes in without its brackets, after a comma from the second on. The copies run
  // side by side too: most of a fresh buffer's cost is the first touch of each of its pages.
  std::vector<std::size_t> places(slices);
  std::size_t length = 1;
  for (std::size_t i = 0; i < slices; ++i) {
    places[i] = length + (i > 0 ? 1 : 0);
    length = places[i] + texts[i].size() - 2;
  }
  std::string list;
  list.resize_and_overwrite(length + 1, [&](char* out, std::size_t size) {
    out[0] = '[';
    spread(slices, helpers, [&](std::size_t i) {
      if (i > 0) out[places[i] - 1] = ',';
      texts[i].copy(out + places[i], texts[i].size() - 2, 1);
    });
    out[size - 1] = ']';
    return size;
  });
  return list;
}

}  // namespace velmora
