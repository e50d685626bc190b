/*
 * Encodes errors and refusal texts as JSON before rejecting a call with them.
 */
#include "commands/command_reply.h"

namespace velmora {

void write_json(json::Writer& w, const CommandError& error) {
  w.begin_object();
  w.field("code", command_error_code_name(error.code));
  w.field("message", error.message);
  w.end_object();
}

// ReplyChannel::reject takes finished JSON, so the text must first become a quoted string.
void reject_with_text(ReplyChannel& reply, std::string_view text) {
  reply.reject(reply_json(text));
}

void write_command_error(ReplyChannel& reply, const CommandError& error) {
  reply.reject(reply_json(error));
}

}  // namespace velmora
