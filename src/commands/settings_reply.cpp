/*
 * Resolves a command's reply with the whole settings record as JSON.
 */
#include "commands/settings_reply.h"

#include "settings/settings_json.h"

namespace velmora {

void write_settings_reply(ReplyChannel& reply, const Settings& settings) {
  reply.resolve(write_settings(settings));
}

}  // namespace velmora
