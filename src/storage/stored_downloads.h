#pragma once
// Turns the stored download rows into records. The record types live in a
// higher layer, so their readers come in as callables
// `json::Status(json::Cursor&, T&)`; each text is read straight into its record
// and strictly (a key given twice is refused, only white space may surround
// the value), and a row whose info or job does not read (or is not UTF-8) is
// left out without a word: it stays in the table, and the id counter still
// starts above it (max_download_id).
//
// The reading is spread over the machine's cores: the calling thread steps
// through the table and copies the rows' texts into chunks of consecutive
// rows; each full chunk is read into records by one of a few threads while the
// next fills, and the last one (with any that found no thread) on the calling
// thread. The records are then handed over in id order on the calling thread:
// the same as one thread reading every row gives. A store smaller than one
// chunk starts no thread. The readers are called from several threads at once
// and must keep no state of their own.
// Thread-safety as Store.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/record_reader.h"
#include "core/task_runtime.h"
#include "core/worker_threads.h"
#include "storage/store.h"

namespace velmora {

template <class Info, class Job>
struct StoredDownload {
  std::uint64_t id = 0;
  Info info;
  Job job;
  std::int64_t queue_pos = 0;
};

// How the reading is spread.
struct RowReading {
  // Row texts per chunk, in bytes: some 200 rows that carry a log, milliseconds of reading
  // against the tens of microseconds a thread takes to start.
  std::size_t chunk_bytes = 256 * 1024;
  // Threads beside the caller's: one for each other core.
  std::size_t threads = cores_beside_caller();
  // Starts each thread (empty: std::thread).
  ThreadStarter start_thread;
};

namespace stored_rows {

// Consecutive rows' texts, copied out of SQLite's buffers into one buffer of their own.
class RowTexts {
 public:
  void add(const StoredDownloadRowView& row) {
    rows_.push_back(
        {row.id, text_.size(), row.info_json.size(), row.job_json.size(), row.queue_pos});
    text_.append(row.info_json).append(row.job_json);
  }
  std::size_t bytes() const { return text_.size(); }
  std::size_t size() const { return rows_.size(); }
  StoredDownloadRowView operator[](std::size_t i) const {
    const Row& row = rows_[i];
    const std::string_view text(text_);
    return {row.id, text.substr(row.offset, row.info_size),
            text.substr(row.offset + row.info_size, row.job_size), row.queue_pos};
  }

 private:
  struct Row {
    std::uint64_t id;
    std::size_t offset;
    std::size_t info_size;
    std::size_t job_size;
    std::int64_t queue_pos;
  };
  std::string text_;
  std::vector<Row> rows_;
};

template <class Records>
struct Chunk {
  RowTexts texts;
  Records records;
};

}  // namespace stored_rows

// Reads the rows into containers of the caller's kind, one for each chunk: on the thread that
// reads the chunk, `add(Records&, id, Info&&, Job&&, queue_pos)` puts each readable row of it
// into the chunk's own container in id order (and must touch nothing else); then, on the calling
// thread once every row is read, `take(Records&&)` gets the containers in id order.
template <class Info, class Job, class Records, class ReadInfo, class ReadJob, class Add,
          class Take>
void read_downloads(Store& store, ReadInfo&& read_info, ReadJob&& read_job, Add&& add, Take&& take,
                    const RowReading& reading = {}) {
  using Chunk = stored_rows::Chunk<Records>;
  auto read_chunk = [&read_info, &read_job, &add](Chunk& chunk) {
    for (std::size_t i = 0; i < chunk.texts.size(); ++i) {
      const StoredDownloadRowView row = chunk.texts[i];
      if (!texts_are_utf8(row)) continue;
      auto info = json::read_streamed<Info>(row.info_json, read_info);
      if (!info) continue;
      auto job = json::read_streamed<Job>(row.job_json, read_job);
      if (!job) continue;
      add(chunk.records, row.id, std::move(*info), std::move(*job), row.queue_pos);
    }
    chunk.texts = {};  // the texts go as soon as their records are read
  };
  // A deque: chunks are added while threads read the earlier ones, which never move.
  std::deque<Chunk> chunks;
  // Joined before the chunks and the reader go, also when the stepping throws.
  WorkerThreads workers(reading.threads, reading.start_thread);
  Chunk* filling = &chunks.emplace_back();
  store.visit_download_rows([&](const StoredDownloadRowView& row) {
    filling->texts.add(row);
    if (filling->texts.bytes() < reading.chunk_bytes) return;
    workers.add([&read_chunk, full = filling] { read_chunk(*full); });
    filling = &chunks.emplace_back();
  });
  read_chunk(*filling);
  workers.finish();
  for (Chunk& chunk : chunks)
    take(std::move(chunk.records));
}

// The readable rows, in id order.
template <class Info, class Job, class ReadInfo, class ReadJob>
std::vector<StoredDownload<Info, Job>> load_downloads(Store& store, ReadInfo&& read_info,
                                                      ReadJob&& read_job,
                                                      const RowReading& reading = {}) {
  using Rows = std::vector<StoredDownload<Info, Job>>;
  Rows out;
  read_downloads<Info, Job, Rows>(
      store, read_info, read_job,
      [](Rows& rows, std::uint64_t id, Info&& info, Job&& job, std::int64_t pos) {
        rows.push_back({id, std::move(info), std::move(job), pos});
      },
      [&out](Rows&& rows) { std::ranges::move(rows, std::back_inserter(out)); }, reading);
  return out;
}

}  // namespace velmora
