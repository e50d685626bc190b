/*
 * Routes a page call by its name and answers the ones it refuses. A shell operation has its body
 * read first and then passes the capability check; any other name must be found among the commands
 * before its body is parsed. A command takes the reply channel along with it, while an operation
 * is answered here before call() returns.
 */
#include "shell/page_calls.h"

#include <fmt/format.h>

#include "commands/command_reply.h"
#include "commands/dispatcher.h"

namespace velmora {
namespace {

constexpr std::string_view operation_prefix = "plugin:";

// Gives an empty text when the key is absent or its value isn't a string. The view points into
// `args`, which must outlive it.
std::string_view text_argument(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  return value != nullptr && value->is_string() ? std::string_view(value->as_string())
                                                : std::string_view();
}

// Answers a failed parse itself, so the caller just returns on an error and must not reply again.
std::expected<json::Value, json::Error> read_body(std::string_view name, std::string_view body,
                                                  ReplyChannel& reply) {
  auto args = parse_command_args(body);
  if (!args) {
    reject_with_text(reply,
                     fmt::format("The arguments of {} aren't JSON: {}", name, args.error().text()));
  }
  return args;
}

}  // namespace

void PageCalls::call(std::string name, std::string_view body, ReplyChannel reply) {
  if (name.starts_with(operation_prefix)) {
    auto args = read_body(name, body, reply);
    // "plugin:opener|open_url" goes on as "opener|open_url".
    if (args) call_operation(std::string_view(name).substr(operation_prefix.size()), *args, reply);
    return;
  }
  // The name is matched before anything else happens to the call.
  const CommandRow* row = find_command(name);
  if (row == nullptr) {
    reject_with_text(reply, unknown_command_text(name));
    return;
  }
  auto args = read_body(name, body, reply);
  if (!args) return;
  // Name and reply are moved only here, since the lookup and read_body() still needed them.
  CommandCall call{std::move(name), std::move(*args), std::move(reply)};
  run_command_row(*row, host_, call);
}

void PageCalls::call_operation(std::string_view operation, const json::Value& args,
                               ReplyChannel& reply) {
  std::string_view address = text_argument(args, "url");
  if (!page_may_call(context_, operation, address)) {
    reject_with_text(reply, fmt::format("{} is not allowed on this page", operation));
    return;
  }
  if (operation != "opener|open_url") {
    reject_with_text(reply, fmt::format("{} is not available", operation));
    return;
  }
  // Only the desktop's default program opens links; the page can't pick another one.
  if (const json::Value* with = args.find("with"); with != nullptr && !with->is_null()) {
    reject_with_text(reply,
                     fmt::format("{} can't open with a program of the page's choice", operation));
    return;
  }
  if (auto opened = opener_.open_address(address); !opened) {
    reject_with_text(reply, opened.error());
    return;
  }
  reply.resolve("null");
}

}  // namespace velmora
