// velmora-make-store COUNT DATA_FOLDER: writes a store of COUNT finished downloads (with their
// log lines and segments, as real ones carry) into DATA_FOLDER/velmora.db, for the start-up
// benchmark.

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "manager/download_info.h"
#include "manager/job.h"
#include "storage/store.h"

using namespace velmora;

int main(int argc, char** argv) {
  unsigned count = 0;
  // A COUNT that doesn't start with a digit, or doesn't fit an unsigned, ends in the usage line. 0
  // is accepted and saves no rows.
  if (argc != 3 ||
      std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), count).ec != std::errc()) {
    std::fprintf(stderr, "usage: velmora-make-store COUNT DATA_FOLDER\n");
    return 2;
  }
  auto store = Store::open(argv[2]);
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().c_str());
    return 1;
  }
  // A fixed base rather than the clock, so the same COUNT gives the same times in each run.
  const std::uint64_t now = 1'765'000'000'000;
  for (unsigned id = 1; id <= count; ++id) {
    DownloadInfo info;
    info.id = id;
    info.title = fmt::format("Holiday video {:05}.mp4", id);
    info.url = fmt::format("https://files.example.com/videos/{:05}.mp4", id);
    info.label = "file";
    info.ext = "mp4";
    // Ids 10, 20, 30 and so on are paused, so a COUNT of 25 gives two paused rows and 23 done
    // ones.
    info.state = id % 10 == 0 ? DownloadState::paused : DownloadState::done;
    info.total = 50'000'000 + id;
    info.downloaded = *info.total;
    info.progress = 1.0;
    info.file = fmt::format("/home/user/Downloads/Video/Holiday video {:05}.mp4", id);
    info.engine = "file";
    // The segment's end is inclusive, hence the minus one: id 7 has 50,000,007 bytes in one
    // segment from 0 to 50,000,006.
    info.segments = std::vector<Segment>{{0, *info.total - 1, *info.total}};
    info.created_at = now + id * 1000;
    info.finished_at = now + id * 1000 + 60'000;
    info.queue_pos = id;
    info.category = "video";
    for (const char* text : {"Waiting in the queue", "Downloading", "Finished"}) {
      push_log_line(info, now + id * 1000, text);
    }
    // The job repeats the link, size and segments of info, so that both halves of the row describe
    // the same download.
    FileJob file;
    file.dir = "/home/user/Downloads/Video";
    file.file_name = fmt::format("Holiday video {:05}.mp4", id);
    file.engine.url = info.url;
    file.engine.part_path = file.dir / (file.file_name + ".vlpart");
    file.engine.total = info.total;
    file.engine.ranges = true;
    file.engine.segments = *info.segments;
    file.engine.connections = 8;
    auto job = write_job(Job(file));
    if (!job) return 1;
    (*store)->save_download(id, write_info_json(info), *job, info.queue_pos);
  }
  return 0;
}
