/*
 * Passes a start's work to the running instance and turns the outcome into an exit code. A code
 * ends the attempt, while none means nobody was listening; hand_over_to_lock_holder repeats the
 * attempt only in that second case.
 */
#include "app/instance_handover.h"

#include <cstdio>
#include <string_view>
#include <thread>

#include "ipc/console_reply.h"
#include "ipc/pipe_client.h"

namespace velmora {
namespace {}  // namespace

void print_line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

std::optional<int> hand_over_to_running_instance(TaskRuntime& runtime,
                                                 const std::optional<ipc::Add>& link) {
  if (!link) {
    if (ipc::notify_running_instance(runtime).get()) return 0;
    return std::nullopt;
  }
  ipc::ClientOutcome outcome = ipc::send_to_running_instance(runtime, *link);
  switch (outcome.kind) {
    case ipc::ClientOutcome::Kind::reply: {
      ipc::ConsoleReply console = ipc::reply_console_text(*outcome.reply);
      print_line(stdout, console.text);
      return console.exit_code;
    }
    // No answer still gives a code, so the caller neither tries again nor runs the link itself.
    case ipc::ClientOutcome::Kind::no_answer:
      print_line(stderr, ipc::no_answer_text);
      return 1;
    case ipc::ClientOutcome::Kind::not_listening:
      break;
  }
  return std::nullopt;
}

int hand_over_to_lock_holder(TaskRuntime& runtime, const std::optional<ipc::Add>& link,
                             HandoverTimings timings) {
  const auto deadline = std::chrono::steady_clock::now() + timings.holder_wait;
  for (;;) {
    // The try comes before the deadline check, so even a `holder_wait` of zero makes one attempt.
    // By default, tries are 100 ms apart for about 10 seconds.
    if (auto code = hand_over_to_running_instance(runtime, link)) return *code;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(timings.try_pause);
  }
  print_line(stderr, ipc::no_answer_text);
  return 1;
}

}  // namespace velmora
