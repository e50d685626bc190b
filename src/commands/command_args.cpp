/*
 * Holds the parts of CommandArgs that don't depend on the argument's type. Each refusal answers
 * the call at once, so the command must return without replying again.
 */
#include "commands/command_args.h"

#include <fmt/format.h>

#include <algorithm>

#include "commands/command_reply.h"

namespace velmora {

bool CommandArgs::given_twice(std::string_view key) const {
  if (!call_.args.is_object()) return false;
  // Counts the members with this key: {"id":1,"id":2} gives 2 for `id` and is refused. This relies
  // on parse_command_args keeping repeated keys.
  return std::ranges::count(call_.args.as_object(), key, &json::Member::key) > 1;
}

void CommandArgs::refuse_missing_state(std::string_view parameter) {
  reject_with_text(call_.reply,
                   fmt::format("state not managed for field `{}` on command `{}`. You must call "
                               "`.manage()` before using this command",
                               parameter, call_.name));
}

void CommandArgs::refuse_missing_key(std::string_view key) {
  refuse_bad_value(key, fmt::format("command {} missing required key {}", call_.name, key));
}

void CommandArgs::refuse_bad_value(std::string_view key, std::string_view reason) {
  reject_with_text(call_.reply,
                   fmt::format("invalid args `{}` for command `{}`: {}", key, call_.name, reason));
}

}  // namespace velmora
