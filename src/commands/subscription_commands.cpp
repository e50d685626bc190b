/*
 * Connects the window's subscription commands to the shared SubscriptionState. Each handler
 * fetches the state and its arguments first and returns early when that fails. Listing, updating
 * and removing call the state directly, while adding and checking go through functions that can
 * fail with a message. Those two also emit the change event before they reply.
 */
#include "commands/subscription_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/subscription_state.h"
#include "subscriptions/subscription_add.h"
#include "subscriptions/subscription_check.h"

namespace velmora::commands {
namespace {

void reject_with_error(ReplyChannel& reply, std::string message) {
  write_command_error(reply, command_error(CommandErrorCode::error, std::move(message)));
}

}  // namespace

void subscriptions_list(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto subs = args.state<SubscriptionState>();
  if (!subs) return;
  call.reply.resolve(reply_json(subs->views()));
}

void subscription_add(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto subs = args.state<SubscriptionState>();
  SubscriptionRequest request;
  if (!subs || !args.arg("request", request)) return;
  // The qualifier names the function in velmora, not the handler of the same name in `commands`.
  auto added = velmora::subscription_add(*subs, request);
  // A refused request is answered without an event; the page hears of a change only after a
  // successful add.
  if (!added) return reject_with_error(call.reply, std::move(added.error()));
  host.events().emit(subscriptions_changed_event, "null");
  call.reply.resolve(reply_json(*added));
}

void subscription_update(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto subs = args.state<SubscriptionState>();
  std::string id;
  bool enabled = false;
  std::string quality;
  std::uint32_t every_hours = 0;
  bool folder = false;
  // All five arguments are read before update is called, so one that can't be read leaves the
  // subscription untouched.
  if (!subs || !args.arg("id", id) || !args.arg("enabled", enabled) ||
      !args.arg("quality", quality) || !args.arg("everyHours", every_hours) ||
      !args.arg("folder", folder)) {
    return;
  }
  call.reply.resolve(
      reply_json(subs->update(id, enabled, std::move(quality), every_hours, folder)));
}

void subscription_remove(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto subs = args.state<SubscriptionState>();
  std::string id;
  if (!subs || !args.arg("id", id)) return;
  subs->remove(id);
  call.reply.resolve("null");
}

void subscription_check(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto subs = args.state<SubscriptionState>();
  std::string id;
  if (!subs || !args.arg("id", id)) return;
  auto queued = check_subscription(*subs, id);
  // Emitted before the result is tested, so that the page refreshes its list after a failed check
  // too. Moving it below the test would lose the event on errors.
  host.events().emit(subscriptions_changed_event, "null");
  if (!queued) return reject_with_error(call.reply, std::move(queued.error()));
  call.reply.resolve(reply_json(*queued));
}

}  // namespace velmora::commands
