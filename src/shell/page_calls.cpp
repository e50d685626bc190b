#include "shell/page_calls.h"

#include <fmt/format.h>

#include "commands/command_reply.h"
#include "commands/dispatcher.h"
#include "core/json/parser.h"

namespace velmora {
namespace {

constexpr std::string_view operation_prefix = "plugin:";

std::string_view text_argument(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  return value != nullptr && value->is_string() ? std::string_view(value->as_string())
                                                : std::string_view();
}

}  // namespace

void PageCalls::call(std::string name, std::string_view body, ReplyChannel reply) {
  json::ParseOptions options;
  options.duplicates = json::DuplicateKeys::keep_last;
  auto args = json::parse(body.empty() ? std::string_view("{}") : body, options);
  if (!args) {
    reject_with_text(reply, fmt::format("The arguments of {} aren't JSON: {}", name,
                                        args.error().text()));
    return;
  }
  if (name.starts_with(operation_prefix)) {
    call_operation(std::string_view(name).substr(operation_prefix.size()), *args, reply);
    return;
  }
  CommandCall call{std::move(name), std::move(*args), std::move(reply)};
  if (!handle_invoke(host_, call)) reject_with_text(call.reply, unknown_command_text(call.name));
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
    reject_with_text(reply, fmt::format("{} can't open with a program of the page's choice",
                                        operation));
    return;
  }
  if (auto opened = opener_.open_address(address); !opened) {
    reject_with_text(reply, opened.error());
    return;
  }
  reply.resolve("null");
}

}  // namespace velmora
