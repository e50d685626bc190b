// The Manager's update callback under a flood: every call only enqueues, so the downloads lock it
// runs under is held for microseconds however busy the window is.

#include "shell/download_events.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>

#include "core/guarded_task.h"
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
  // waited for it would never return, so the flood runs on a thread of its own and must end
  // while the main loop is still idle.
  auto flood = std::async(std::launch::async, [&] {
    for (int i = 0; i < 10'000; ++i) {
      info.downloaded = static_cast<std::uint64_t>(i) * 65'536;
      forward(info);
    }
  });
  ASSERT_EQ(flood.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "an update waited for the window";
  updates->close();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace
}  // namespace velmora
