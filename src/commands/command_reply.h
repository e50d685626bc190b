#pragma once
// Turning a command's outcome into its reply: a value as JSON (records through their write_json,
// none as null), a CommandError as {"code": ..., "message": ...}, a refusal or a failure text as
// one JSON string. Pure functions; any thread.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "core/json/writer.h"
#include "manager/command_error.h"

namespace velmora {

void write_json(json::Writer& w, const CommandError& error);

// The JSON text of `value`; `capacity` is its expected length, so a long reply is written
// without regrowing.
template <class T>
std::string reply_json(const T& value, std::size_t capacity = 128) {
  json::Writer w(json::Layout::compact, capacity);
  w.value(value);
  return w.take();
}

// Answers the call with `text` as one JSON string, rejected.
void reject_with_text(ReplyChannel& reply, std::string_view text);

// Answers the call with the error object, rejected (the page tells it by its `code`).
void write_command_error(ReplyChannel& reply, const CommandError& error);

// A command's result: the value resolved, the error rejected as its object.
template <class T>
void reply_result(ReplyChannel& reply, const std::expected<T, CommandError>& result) {
  if (result) {
    reply.resolve(reply_json(*result));
  } else {
    write_command_error(reply, result.error());
  }
}

inline void reply_result(ReplyChannel& reply, const std::expected<void, CommandError>& result) {
  if (result) {
    reply.resolve("null");
  } else {
    write_command_error(reply, result.error());
  }
}

}  // namespace velmora
