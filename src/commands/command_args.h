#pragma once
// CommandArgs: the first steps of every command — look up the application states it needs, then
// read its arguments by key in the command's order. The first failure answers the call with its
// refusal text and stops the command (the caller returns when a lookup gives nullptr or false):
//
//   state never registered  "state not managed for field `downloads` on command `x`. You must
//                            call `.manage()` before using this command"
//   key missing             "invalid args `id` for command `x`: command x missing required key id"
//   key given twice         "invalid args `id` for command `x`: duplicate field `id`"
//   wrong type or value     "invalid args `id` for command `x`: " + the JSON reader's description
//
// A key that is absent or null means none for an optional argument. Keys the command does not name
// are ignored, repeated or not. Used by one command call on one thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/app_states.h"
#include "commands/command_call.h"
#include "commands/command_host.h"
#include "core/json/record_reader.h"

namespace velmora {

namespace detail {
template <class T>
inline constexpr bool is_optional_arg = false;
template <class T>
inline constexpr bool is_optional_arg<std::optional<T>> = true;
}  // namespace detail

class CommandArgs {
 public:
  CommandArgs(CommandHost& host, CommandCall& call) : host_(host), call_(call) {}

  template <class T>
  std::shared_ptr<T> state() {
    auto value = host_.states().find<T>();
    if (!value) refuse_missing_state(app_state_name<T>);
    return value;
  }

  template <class T>
  bool arg(std::string_view key, T& out) {
    const json::Value* value = call_.args.find(key);
    if (value == nullptr) {
      if constexpr (detail::is_optional_arg<T>) {
        out.reset();
        return true;
      } else {
        refuse_missing_key(key);
        return false;
      }
    }
    if (given_twice(key)) {
      refuse_bad_value(key, json::duplicate_field(key).text());
      return false;
    }
    if (auto read = json::detail::read_any(*value, out); !read) {
      refuse_bad_value(key, read.error().text());
      return false;
    }
    return true;
  }

 private:
  bool given_twice(std::string_view key) const;
  void refuse_missing_state(std::string_view parameter);
  void refuse_missing_key(std::string_view key);
  void refuse_bad_value(std::string_view key, std::string_view reason);

  CommandHost& host_;
  CommandCall& call_;
};

}  // namespace velmora
