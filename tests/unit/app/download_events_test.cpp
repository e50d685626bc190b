// The Manager's callbacks into the program: what reaches the page, the pipe and the desktop, and
// that an update under a flood only enqueues.

#include "app/download_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <variant>
#include <vector>

#include "unit/app/recording_notifier.h"
#include "unit/commands/fake_command_host.h"

namespace velmora {
namespace {

// A test keeps its Desk alive and in place for as long as the callback is in use, because two of
// the lambdas handed over capture this object.
struct Desk {
  test::RecordingEvents events;
  test::RecordingNotifier notifier;
  std::shared_ptr<ipc::UpdateBroadcast> updates = ipc::UpdateBroadcast::create();
  bool notify = true;
  bool looking = false;

  UpdateCallback callback() {
    // Both flags are read when the lambdas run, so a test may change them after making the
    // callback as well. The text lookup returns the key itself, which is why the expected titles
    // are "done" and "failed" and not worded text.
    return make_update_callback({events, updates, notifier, [this] { return notify; },
                                 [this] { return looking; },
                                 [](std::string_view key) { return key; }});
  }
};

DownloadInfo download(std::uint64_t id, DownloadState state) {
  DownloadInfo info;
  info.id = id;
  info.title = "big.iso";
  info.state = state;
  return info;
}

TEST(DownloadEventsTest, EveryUpdateGoesToThePageAndThePipe) {
  Desk desk;
  // Subscribing comes before the first update, so that the subscriber exists when both are sent.
  auto subscription = desk.updates->subscribe();
  UpdateCallback forward = desk.callback();
  forward(download(3, DownloadState::queued));
  forward(download(3, DownloadState::downloading));
  EXPECT_EQ(desk.events.payloads("download-update").size(), 2u);
  for (DownloadState state : {DownloadState::queued, DownloadState::downloading}) {
    auto next = subscription->next();
    // get_if gives null when the broadcast delivered something other than a download record, so
    // the assertion has to come before the dereference.
    auto* record = std::get_if<std::shared_ptr<const DownloadInfo>>(&next);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)->state, state);
  }
  desk.updates->close();
}

TEST(DownloadEventsTest, OnlyAChangeToDoneOrErrorSeenThisRunIsNotified) {
  struct Case {
    const char* what;
    std::vector<DownloadState> states;
    bool notify;
    bool looking;
    std::vector<std::pair<std::string, std::string>> shown;
  };
  // A notification needs an earlier, different state. A lone done shows nothing, and downloading,
  // done, done shows one entry because the second done changes nothing. The last two cases make
  // the same change as the first but are held back by the setting or by the user looking.
  const std::vector<Case> cases = {
      {"finished",
       {DownloadState::downloading, DownloadState::done},
       true,
       false,
       {{"done", "big.iso"}}},
      {"failed",
       {DownloadState::downloading, DownloadState::error},
       true,
       false,
       {{"failed", "big.iso\nServer said no"}}},
      {"first seen done", {DownloadState::done}, true, false, {}},
      {"done again",
       {DownloadState::downloading, DownloadState::done, DownloadState::done},
       true,
       false,
       {{"done", "big.iso"}}},
      {"setting off", {DownloadState::downloading, DownloadState::done}, false, false, {}},
      {"user looking", {DownloadState::downloading, DownloadState::done}, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Desk and callback for each case keep the states seen for id 1 from carrying over
    // into the next one.
    Desk desk;
    desk.notify = c.notify;
    desk.looking = c.looking;
    UpdateCallback forward = desk.callback();
    for (DownloadState state : c.states) {
      DownloadInfo info = download(1, state);
      // The error text becomes the second line of the body, after the title: "big.iso\nServer said
      // no".
      if (state == DownloadState::error) info.error = "Server said no";
      forward(info);
    }
    EXPECT_EQ(desk.notifier.shown, c.shown);
    desk.updates->close();
  }
}

TEST(DownloadEventsTest, RemovalTellsThePageTheId) {
  test::RecordingEvents events;
  make_removal_callback(events)(42);
  EXPECT_EQ(events.payloads("download-removed"), std::vector<std::string>{"42"});
}

// Every call only enqueues, so the downloads lock it runs under is held for microseconds however
// busy the window is: nobody reads the pipe's broadcast meanwhile, and the flood must still end.
TEST(DownloadEventsTest, TenThousandProgressUpdatesNeverWait) {
  Desk desk;
  auto subscription = desk.updates->subscribe();
  UpdateCallback forward = desk.callback();
  DownloadInfo info = download(7, DownloadState::downloading);
  // The flood runs on its own thread so that this one can put a time limit on it.
  auto flood = std::async(std::launch::async, [&] {
    for (int i = 0; i < 10'000; ++i) {
      // The byte count differs on each pass, from 0 up to 9,999 * 65,536 = 655,294,464, so no two
      // updates are identical.
      info.downloaded = static_cast<std::uint64_t>(i) * 65'536;
      forward(info);
    }
  });
  ASSERT_EQ(flood.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "an update waited";
  desk.updates->close();
}

}  // namespace
}  // namespace velmora
