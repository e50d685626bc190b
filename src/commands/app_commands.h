#pragma once
// Commands about the program itself.

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora {

// {"name": "Velmora", "version": "1.1.1"}.
void app_info(CommandHost& host, CommandCall& call);

}  // namespace velmora
