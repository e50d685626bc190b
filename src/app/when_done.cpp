/*
 * Turns a finished queue into a delayed action. The hook arms a token in the shared
 * WhenDonePending, announces the countdown and starts a timer that carries the token; when the
 * timer fires, the action goes ahead only if the token is still accepted. Hook, timers and
 * blocking steps share one constant Countdown, which keeps the services available to whichever of
 * them runs last.
 */
#include "app/when_done.h"

#include <fmt/format.h>

#include <string>

#include "commands/command_reply.h"
#include "core/json/writer.h"
#include "core/log.h"
#include "manager/job_actions.h"

namespace velmora {
namespace {

struct Countdown {
  WhenDoneServices services;
  WhenDoneTimings timings;
};

void log_refusal(std::string_view what, const std::expected<void, std::string>& done) {
  if (!done) log_error(fmt::format("{}: {}", what, done.error()));
}

void carry_out(const std::shared_ptr<const Countdown>& countdown, WhenDoneAction action) {
  const WhenDoneServices& services = countdown->services;
  switch (action) {
    case WhenDoneAction::nothing:
      return;
    case WhenDoneAction::close_app:
      services.close_app();
      return;
    case WhenDoneAction::sleep:
      // The step captures the shared Countdown, not the local `services` reference, because
      // carry_out may have returned before it runs.
      services.runtime.spawn_blocking([countdown] {
        log_refusal("The computer couldn't be put to sleep", countdown->services.power.suspend());
      });
      return;
    case WhenDoneAction::shut_down:
      services.runtime.spawn_blocking([countdown] {
        // The Manager is held weakly; if it is already gone, only the stopping of jobs is skipped
        // and the power-off is still requested.
        if (auto manager = countdown->services.manager.lock()) stop_all_jobs(*manager);
        log_refusal("The computer couldn't be shut down", countdown->services.power.power_off());
      });
      return;
  }
}

// The countdown's end: the action, unless cancelled or replaced by a later queue's countdown.
void run_when_done_timer(const std::shared_ptr<const Countdown>& countdown, std::uint64_t token,
                         WhenDoneAction action) {
  // A cancelled countdown's timer still fires and ends here. If queue A finishes and queue B
  // follows 20 s later, A's timer finds its token replaced at 60 s and B's acts at 80 s.
  if (!countdown->services.pending->take_if(token)) return;
  carry_out(countdown, action);
}

void on_queue_finished(const std::shared_ptr<const Countdown>& countdown, const Queue& queue) {
  // Returning before arm() leaves an earlier queue's countdown running.
  if (queue.when_done == WhenDoneAction::nothing) return;
  const WhenDoneServices& services = countdown->services;
  // Armed before the page is told, so that a cancel sent at once finds the countdown pending.
  const std::uint64_t token = services.pending->arm();
  services.show_main_window();
  services.events.emit("when-done",
                       reply_json(when_done_notice(queue, countdown->timings.countdown)));
  // The action is copied into the timer, so a later change to the queue doesn't alter a countdown
  // already announced.
  services.runtime.run_after(countdown->timings.countdown,
                             [countdown, token, action = queue.when_done] {
                               run_when_done_timer(countdown, token, action);
                             });
}

}  // namespace

WhenDoneNotice when_done_notice(const Queue& queue, std::chrono::milliseconds countdown) {
  // Rounding up turns 1500 ms into 2, and keeps a countdown of less than a second from showing as
  // 0.
  return {queue.name, queue.when_done, std::chrono::ceil<std::chrono::seconds>(countdown).count()};
}

void write_json(json::Writer& w, const WhenDoneNotice& notice) {
  w.begin_object();
  w.field("queue", notice.queue);
  w.field("action", when_done_action_name(notice.action));
  w.field("seconds", notice.seconds);
  w.end_object();
}

WhenDoneTimings when_done_timings(const TestKnobs& knobs) {
  WhenDoneTimings timings;
  if (knobs.when_done_countdown) timings.countdown = *knobs.when_done_countdown;
  return timings;
}

QueueFinishedHook make_queue_finished_hook(WhenDoneServices services, WhenDoneTimings timings) {
  auto countdown = std::make_shared<const Countdown>(Countdown{std::move(services), timings});
  return [countdown](const Queue& queue) { on_queue_finished(countdown, queue); };
}

}  // namespace velmora
