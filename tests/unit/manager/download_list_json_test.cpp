#include "manager/download_list_json.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/json/writer.h"

namespace velmora {
namespace {

// Records that differ in what they write: a title and a log of their own, some with segments.
std::vector<DownloadInfo> records(std::size_t count) {
  std::vector<DownloadInfo> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    DownloadInfo& info = out[i];
    info.id = count - i;
    info.title = "File \"" + std::to_string(i) + "\"\n";
    info.state = i % 3 == 0 ? DownloadState::done : DownloadState::paused;
    info.downloaded = i * 1000;
    if (i % 2 == 0) info.segments = std::vector<Segment>{{0, i, i / 2}};
    info.log = {{i, "Added"}};
  }
  return out;
}

// The list must be what one writer makes of the records in order, at every length around the
// slices it is written in, including none.
TEST(DownloadListJsonTest, TheListIsWhatOneWriterWritesAtEveryLength) {
  for (std::size_t count : {0u, 1u, 2u, 511u, 512u, 513u, 1024u, 1500u}) {
    SCOPED_TRACE(count);
    const std::vector<DownloadInfo> list = records(count);
    std::vector<const DownloadInfo*> order;
    for (const DownloadInfo& info : list)
      order.push_back(&info);
    json::Writer w;
    w.value(list);
    EXPECT_EQ(write_download_list(order), w.take());
  }
}

}  // namespace
}  // namespace velmora
