// The Manager's update callback under a flood: every call only enqueues, so the downloads lock it
// runs under is held for microseconds however busy the window is.

#include "shell/download_events.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

#include "diagnostics/guarded_task.h"
#include "shell/app_context.h"

namespace velmora {
namespace {

TEST(DownloadEventsTest, TenThousandProgressUpdatesNeverWaitForTheWindow) {
  App app(generate_app_context(), make_guarded_runtime(1));
  ASSERT_TRUE(app.build().has_value());
  auto updates = ipc::UpdateBroadcast::create();
  auto subscription = updates->subscribe();
  UpdateCallback forward = make_update_callback(app, updates);

  DownloadInfo info;
  info.id = 7;
  info.title = "big.iso";
  info.state = DownloadState::downloading;
  // The main loop does not run meanwhile: the window is as busy as it can be. An update that
  // waited for it would never return; one that only enqueues takes microseconds, so even on a
  // loaded machine hardly any of them comes near a frame's time.
  int slow = 0;
  auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 10'000; ++i) {
    info.downloaded = static_cast<std::uint64_t>(i) * 65'536;
    auto start = std::chrono::steady_clock::now();
    forward(info);
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(16)) ++slow;
  }
  EXPECT_LT(slow, 100) << "updates slower than a frame";
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  updates->close();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace
}  // namespace velmora
