/*
 * Answers the window's queue commands and the cancel of the when-done countdown. Each handler
 * fetches its state, and its argument if it takes one, through CommandArgs and returns early when
 * that fails. Otherwise it hands the work to the queue functions or the pending countdown and then
 * resolves the reply.
 */
#include "commands/queue_commands.h"

#include <string>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/manager_state.h"
#include "commands/when_done_pending.h"
#include "manager/queue_run.h"

namespace velmora::commands {

void start_queue(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::string queue;
  // The manager is tested first, so without one the argument is not read and no queue is touched.
  if (!manager || !args.arg("queue", queue)) return;
  start_queue_jobs(manager, queue);
  call.reply.resolve("null");
}

void stop_queue(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::string queue;
  if (!manager || !args.arg("queue", queue)) return;
  stop_queue_jobs(*manager, queue);
  call.reply.resolve("null");
}

void running_queues(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  if (!manager) return;
  call.reply.resolve(reply_json(running_queue_ids(*manager)));
}

void cancel_when_done(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto pending = args.state<WhenDonePending>();
  if (!pending) return;
  pending->clear();
  call.reply.resolve("null");
}

}  // namespace velmora::commands
