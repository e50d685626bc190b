#pragma once
// The window's commands about the program's own update (app_update.h has the operations):
//
//   app_update_check    task  the AppUpdateInfo of the offered update, or null; a failure is
//                             "Couldn't check for updates: " and the reason
//   app_update_install  task  null when nothing is offered (any more); no reply at all when the
//                             installation goes ahead, since the program restarts; otherwise the
//                             error (already installing, download, install)
//   app_update_skip     sync  sets the setting skipVersion to `version` through apply_settings
//                             and replies the settings now in force
//   app_changelog       task  the change notes after `after` (else the running version) from the
//                             change-notes service: GET <base>/changelog?lang=..&after=.. with the
//                             shared HTTP client and a 15 s limit; the answer's `entries` array as
//                             it came, or [] for any failure of the service. Only a base address
//                             that makes no valid address is an error (the parser's text).
//
// Every error is a CommandError with code `error`. Any thread.

#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora {

// The change-notes address: `base` without its trailing "/", then "/changelog?lang=L&after=A"
// with both values form-encoded; the error is the address parser's.
std::expected<std::string, std::string> changelog_address(std::string_view base,
                                                          std::string_view lang,
                                                          std::string_view after);

void app_update_check(CommandHost& host, CommandCall& call);
void app_update_install(CommandHost& host, CommandCall& call);
void app_update_skip(CommandHost& host, CommandCall& call);
void app_changelog(CommandHost& host, CommandCall& call);

}  // namespace velmora
