#pragma once
// The reply of every command that answers with the settings in force (get_settings,
// set_settings, the update's skip): the whole record, its 22 keys in their fixed order.

#include "commands/command_call.h"
#include "settings/settings.h"

namespace velmora {

void write_settings_reply(ReplyChannel& reply, const Settings& settings);

}  // namespace velmora
