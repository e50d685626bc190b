/*
 * Answers with the host's name and version, reading no arguments, so the call is resolved and
 * never rejected here.
 */
#include "commands/app_commands.h"

#include "core/json/writer.h"

namespace velmora {

void app_info(CommandHost& host, CommandCall& call) {
  json::Writer w;
  w.begin_object();
  w.field("name", host.identity().name);
  w.field("version", host.identity().version);
  w.end_object();
  call.reply.resolve(w.take());
}

}  // namespace velmora
