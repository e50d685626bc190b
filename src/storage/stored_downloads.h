#pragma once
// Turns the stored download rows into records. The record types live in a
// higher layer, so their readers come in as callables
// `json::Status(json::Cursor&, T&)`; each text is read straight into its record
// and strictly (a key given twice is refused, only white space may surround
// the value), and a row whose info or job does not read is left out without a
// word: it stays in the table, and the id counter still starts above it
// (max_download_id).
// Pure apart from the one query; thread-safety as Store.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/json/record_reader.h"
#include "storage/store.h"

namespace velmora {

template <class Info, class Job>
struct StoredDownload {
  std::uint64_t id = 0;
  Info info;
  Job job;
  std::int64_t queue_pos = 0;
};

// Hands each readable row to `take(id, Info&&, Job&&, queue_pos)`, in id order.
template <class Info, class Job, class ReadInfo, class ReadJob, class Take>
void read_downloads(Store& store, ReadInfo&& read_info, ReadJob&& read_job, Take&& take) {
  store.visit_download_rows([&](StoredDownloadRow& row) {
    auto info = json::read_streamed<Info>(row.info_json, read_info);
    if (!info) return;
    auto job = json::read_streamed<Job>(row.job_json, read_job);
    if (!job) return;
    take(row.id, std::move(*info), std::move(*job), row.queue_pos);
  });
}

// The readable rows, in id order.
template <class Info, class Job, class ReadInfo, class ReadJob>
std::vector<StoredDownload<Info, Job>> load_downloads(Store& store, ReadInfo&& read_info,
                                                      ReadJob&& read_job) {
  std::vector<StoredDownload<Info, Job>> out;
  read_downloads<Info, Job>(store, read_info, read_job,
                            [&out](std::uint64_t id, Info&& info, Job&& job, std::int64_t pos) {
                              out.push_back({id, std::move(info), std::move(job), pos});
                            });
  return out;
}

}  // namespace velmora
