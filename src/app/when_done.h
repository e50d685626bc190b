#pragma once
// When-done actions: what the program does once a running queue has run out of work — nothing,
// close the program, put the computer to sleep, or power it off. The queue pump calls the hook
// made here with the finished queue; for any action but nothing it arms a countdown (a new token
// in WhenDonePending, replacing an earlier countdown), brings the main window forward, tells the
// page "when-done" {queue: the queue's name, action, seconds} and, when the countdown ends with
// its token still pending, carries the action out. The page's cancel_when_done clears the token,
// so the timer then ends doing nothing; so does a later queue's countdown, which replaces it.
//
//   closeApp  the program quits as from the tray (its exit stops every job);
//   sleep     logind's Suspend; the program runs on when the computer wakes;
//   shutDown  every running job is stopped (they end paused), then logind's PowerOff.
// A power action that logind refuses is logged and leaves the program as it was: nothing here
// sets the Manager's closing flag, so the queues keep running.
//
// The countdown is 60 s; a test of the whole program may shorten it (see core/test_knobs.h).
//
// Threads: the hook runs on whatever thread pumped the queue, with no Manager lock held; the
// timer runs on the task runtime, the power requests on a thread of their own (they wait for the
// system bus).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/event_emitter.h"
#include "commands/when_done_pending.h"
#include "core/json/writer.h"
#include "core/task_runtime.h"
#include "core/test_knobs.h"
#include "manager/manager.h"
#include "platform/power_actions.h"

namespace velmora {

struct WhenDoneTimings {
  std::chrono::milliseconds countdown{60'000};
};

// The real countdown, or the one a test asks for.
WhenDoneTimings when_done_timings(const TestKnobs& knobs);

// The payload of "when-done": {queue: the queue's name, action, seconds: the countdown rounded
// up to whole seconds}.
struct WhenDoneNotice {
  std::string queue;
  WhenDoneAction action = WhenDoneAction::nothing;
  std::int64_t seconds = 0;
};

WhenDoneNotice when_done_notice(const Queue& queue, std::chrono::milliseconds countdown);
void write_json(json::Writer& w, const WhenDoneNotice& notice);

// What the actions reach. The references must outlive every countdown.
struct WhenDoneServices {
  TaskRuntime& runtime;
  EventEmitter& events;
  PowerActions& power;
  std::shared_ptr<WhenDonePending> pending;
  std::weak_ptr<Manager> manager;
  std::function<void()> show_main_window;  // any thread; returns at once
  std::function<void()> close_app;         // any thread; returns at once
};

// The Manager's queue-finished hook.
QueueFinishedHook make_queue_finished_hook(WhenDoneServices services, WhenDoneTimings timings = {});

}  // namespace velmora
