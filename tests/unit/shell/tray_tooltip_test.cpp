/*
 * Checks the tray's tooltip in the two steps that make it: downloads are added one by one to an
 * ActiveDownloads, and tray_tooltip_text turns its count and summed speed, with a given word, into
 * the text.
 */
#include "shell/tray_tooltip.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

DownloadInfo download(DownloadState state, std::optional<double> speed) {
  DownloadInfo info;
  info.state = state;
  info.speed = speed;
  return info;
}

ActiveDownloads count_active(const std::vector<DownloadInfo>& downloads) {
  ActiveDownloads active;
  for (const DownloadInfo& info : downloads)
    active.add(info);
  return active;
}

TEST(TrayTooltipTest, CountsActiveDownloadsAndAddsTheirSpeeds) {
  using enum DownloadState;
  // A state that doesn't count brings no speed either: paused at 9e9 changes nothing. The unit is
  // 1024 * 1024 bytes, so 1'048'576 + 524'288 gives 1.5, and 104'857 rounds up to 0.1.
  struct Case {
    std::vector<DownloadInfo> downloads;
    std::string_view text;
  } cases[] = {
      {{}, "Velmora"},
      {{download(queued, 1e6), download(paused, {}), download(done, {}), download(error, {}),
        download(cancelled, {})},
       "Velmora"},
      {{download(downloading, {})}, "Velmora · 1 downloading · 0.0 MB/s"},
      {{download(downloading, 1'048'576), download(merging, 524'288), download(paused, 9e9)},
       "Velmora · 2 downloading · 1.5 MB/s"},
      {{download(finishing, 104'857)}, "Velmora · 1 downloading · 0.1 MB/s"},
      {{download(converting, 0), download(downloading, 0), download(downloading, 0)},
       "Velmora · 3 downloading · 0.0 MB/s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tray_tooltip_text(count_active(c.downloads), "downloading"), c.text);
  }
  EXPECT_EQ(tray_tooltip_text(count_active({download(downloading, 1'048'576)}), "جارٍ التنزيل"),
            "Velmora · 1 جارٍ التنزيل · 1.0 MB/s");
}

}  // namespace
}  // namespace velmora
