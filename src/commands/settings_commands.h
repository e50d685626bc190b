#pragma once
// The commands of the settings dialog: read the settings, save them (with what saving changes
// beyond the record: starting with the session and the tray menu's language), the default catch
// rules and download folder, a folder picker, the proxy password, and export and import of the
// settings as a file.
//
// The proxy password never travels with the settings: the page sends it alone to
// set_proxy_password, which keeps it in the secret store (target "Velmora:proxy", user name the
// `proxy.user` setting) and nowhere else; no command ever replies it.
//
// choose_folder, export_settings and import_settings wait for a dialog and run as tasks; the
// others answer on the calling thread.

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora::commands {

inline constexpr std::string_view proxy_password_not_saved =
    "Couldn't save the password in the system keyring.";

void get_settings(CommandHost& host, CommandCall& call);
void set_settings(CommandHost& host, CommandCall& call);
void default_download_dir(CommandHost& host, CommandCall& call);
void catch_defaults(CommandHost& host, CommandCall& call);
void set_proxy_password(CommandHost& host, CommandCall& call);
void has_proxy_password(CommandHost& host, CommandCall& call);
void choose_folder(CommandHost& host, CommandCall& call);
void export_settings(CommandHost& host, CommandCall& call);
void import_settings(CommandHost& host, CommandCall& call);

}  // namespace velmora::commands
