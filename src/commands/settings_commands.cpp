/*
 * Answers the settings dialog. Reading and saving go through the manager's snapshot and
 * apply_settings, and a save is answered with the record as applied, not as sent. Effects outside
 * the record, the autostart entry and the tray menu, follow from comparing the settings before and
 * after. The proxy password takes its own path through the host's secret store, followed by a
 * rebuild of the HTTP client. Folder picking, export and import use the host's file dialogs.
 */
#include "commands/settings_commands.h"

#include <filesystem>
#include <optional>
#include <string>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/manager_state.h"
#include "commands/settings_file_commands.h"
#include "commands/settings_reply.h"
#include "core/unicode.h"
#include "manager/http_client_rebuild.h"
#include "manager/settings_apply.h"
#include "platform/folders.h"
#include "settings/settings_json.h"
#include "system/credentials.h"

namespace velmora::commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view proxy_key = "proxy";

// Text for the page only: bytes that are not valid UTF-8 are replaced, so for such a path the text
// no longer names the same file.
std::string path_text(const fs::path& path) {
  return unicode::decode_utf8_lossy(path.native());
}

// `current` when it names a folder that is there.
std::optional<fs::path> existing_folder(const std::optional<std::string>& current) {
  if (!current) return std::nullopt;
  std::error_code error;
  // The error_code form reports a failed lookup without throwing; the dialog then opens with no
  // start folder.
  if (!fs::is_directory(*current, error) || error) return std::nullopt;
  return fs::path(*current);
}

std::optional<std::string> pick_folder(FileDialogs& dialogs,
                                       const std::optional<std::string>& current) {
  FileDialogRequest request;
  request.start_folder = existing_folder(current);
  auto chosen = dialogs.choose_folder(request);
  // A closed dialog and an answer that is not an absolute path both count as no choice.
  if (!chosen || !chosen->is_absolute()) return std::nullopt;
  return path_text(*chosen);
}

}  // namespace

void get_settings(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  if (!manager) return;
  write_settings_reply(call.reply, manager->snapshot_settings());
}

void set_settings(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  Settings settings;
  if (!manager || !args.arg("settings", settings)) return;
  // Has to be taken before apply_settings, or the comparisons below would have no earlier values
  // to work with.
  const Settings old = manager->snapshot_settings();
  const Settings applied = apply_settings(manager, std::move(settings));
  // Only a change touches the autostart entry, so one the user removed elsewhere stays removed.
  if (applied.start_with_windows != old.start_with_windows) {
    host.set_start_with_windows(applied.start_with_windows);
  }
  // Runs after the new settings are applied, so that the rebuilt menu can pick up the new
  // language.
  if (applied.language != old.language) host.rebuild_tray_menu();
  write_settings_reply(call.reply, applied);
}

void default_download_dir(CommandHost&, CommandCall& call) {
  const auto folder = downloads_folder();
  // When the folder can't be found the reply is an empty string, not null.
  call.reply.resolve(reply_json(folder ? path_text(*folder) : std::string()));
}

void catch_defaults(CommandHost&, CommandCall& call) {
  call.reply.resolve(write_catch_rules(make_default_catch_rules()));
}

void set_proxy_password(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::string password;
  if (!manager || !args.arg("password", password)) return;
  // The user name stored with the password is the one in the live settings, so a changed name has
  // to be saved before the password is sent.
  const std::string user = manager->snapshot_settings().proxy.user;
  // An empty password removes the stored entry instead of saving an empty one.
  if (password.empty()) {
    delete_credential(host.secrets(), proxy_key);
  } else if (!write_credential(host.secrets(), proxy_key, user, password)) {
    // Returns before the rebuild, so a password the store refuses leaves the HTTP client as it
    // was. On success the store is changed first and the client rebuilt after it.
    return write_command_error(
        call.reply, command_error(CommandErrorCode::error, std::string(proxy_password_not_saved)));
  }
  rebuild_http_client(*manager);
  call.reply.resolve("null");
}

void has_proxy_password(CommandHost& host, CommandCall& call) {
  // Replies only true or false; the credential that was read is dropped here.
  call.reply.resolve(reply_json(read_credential(host.secrets(), proxy_key).has_value()));
}

void choose_folder(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  std::optional<std::string> current;
  if (!args.arg("current", current)) return;
  // No choice goes out as an empty optional, so the page can tell it from a folder.
  call.reply.resolve(reply_json(pick_folder(host.file_dialogs(), current)));
}

void export_settings(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  if (!manager) return;
  reply_result(call.reply, velmora::export_settings(*manager, host.file_dialogs()));
}

void import_settings(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  if (!manager) return;
  // Passes the host's own autostart switch, so an import reaches the entry the same way
  // set_settings does.
  auto imported = velmora::import_settings(manager, host.file_dialogs(),
                                           [&host](bool on) { host.set_start_with_windows(on); });
  if (!imported) return write_command_error(call.reply, imported.error());
  // The result has two layers: the outer one holds an error, the inner one is empty when no file
  // was chosen, which is answered with null.
  if (!*imported) return call.reply.resolve("null");
  write_settings_reply(call.reply, **imported);
}

}  // namespace velmora::commands
