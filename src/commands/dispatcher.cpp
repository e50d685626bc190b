/*
 * Maps command names to handlers and runs them on the calling thread or on the task runtime. A
 * call goes from handle_invoke through find_command to run_command_row, which picks the thread by
 * the row's kind. Both ways end in run_command, so a throwing handler is caught on either thread.
 * The table is constant, which is why lookups need no lock.
 */
#include "commands/dispatcher.h"

#include <fmt/format.h>

#include <array>

#include "commands/app_commands.h"
#include "commands/command_reply.h"
#include "commands/download_commands.h"
#include "commands/extension_commands.h"
#include "commands/grabber_commands.h"
#include "commands/link_commands.h"
#include "commands/queue_commands.h"
#include "commands/report_commands.h"
#include "commands/settings_commands.h"
#include "commands/subscription_commands.h"
#include "commands/tool_commands.h"
#include "commands/update_commands.h"
#include "core/guarded_task.h"

namespace velmora {
namespace {

using enum CommandKind;

// The kind decides which thread waits: `inline_` and `sync` handlers hold up the caller until they
// return, so a handler that blocks on the network, a dialog or a child process belongs under
// `task`. The array takes its size from the list, so a new command needs just its row here.
constexpr auto rows = std::to_array<CommandRow>({
    {"start_download", inline_, commands::start_download},
    {"pause_download", sync, commands::pause_download},
    {"resume_download", inline_, commands::resume_download},
    {"cancel_download", sync, commands::cancel_download},
    {"remove_download", sync, commands::remove_download},
    {"move_download", sync, commands::move_download},
    {"list_downloads", sync, commands::list_downloads},
    {"open_download", sync, commands::open_download},
    {"reveal_download", sync, commands::reveal_download},
    {"open_download_folder", sync, commands::open_download_folder},
    {"refresh_link", sync, commands::refresh_link},
    {"recapture_link", sync, commands::recapture_link},
    {"set_download_queue", inline_, commands::set_download_queue},
    {"set_download_limit", sync, commands::set_download_limit},
    {"save_login", sync, commands::save_login},
    {"get_settings", inline_, commands::get_settings},
    {"set_settings", sync, commands::set_settings},
    {"default_download_dir", inline_, commands::default_download_dir},
    {"catch_defaults", sync, commands::catch_defaults},
    {"set_proxy_password", sync, commands::set_proxy_password},
    {"has_proxy_password", sync, commands::has_proxy_password},
    {"choose_folder", task, commands::choose_folder},
    {"export_settings", task, commands::export_settings},
    {"import_settings", task, commands::import_settings},
    {"start_queue", inline_, commands::start_queue},
    {"stop_queue", inline_, commands::stop_queue},
    {"running_queues", sync, commands::running_queues},
    {"cancel_when_done", inline_, commands::cancel_when_done},
    {"probe_url", task, commands::probe_url},
    {"take_open_urls", sync, commands::take_open_urls},
    {"add_list", inline_, commands::add_list},
    {"batch_add", sync, commands::batch_add},
    {"pick_link_list", task, commands::pick_link_list},
    {"subscriptions_list", sync, commands::subscriptions_list},
    {"subscription_add", task, commands::subscription_add},
    {"subscription_update", inline_, commands::subscription_update},
    {"subscription_remove", sync, commands::subscription_remove},
    {"subscription_check", task, commands::subscription_check},
    {"grabber_scan", task, grabber_scan},
    {"grabber_stop", sync, grabber_stop},
    {"tool_versions", task, commands::tool_versions},
    {"ytdlp_status", task, commands::ytdlp_status},
    {"ytdlp_check_now", task, commands::ytdlp_check_now},
    {"ytdlp_roll_back", task, commands::ytdlp_roll_back},
    {"verify_checksum", task, verify_checksum},
    {"report_pending", sync, report_pending},
    {"report_preview", sync, report_preview},
    {"report_send", task, report_send},
    {"report_dismiss", sync, report_dismiss},
    {"extension_info", sync, extension_info},
    {"open_extensions_page", inline_, open_extensions_page},
    {"open_extension_folder", inline_, open_extension_folder},
    {"app_info", inline_, app_info},
    {"app_update_check", task, app_update_check},
    {"app_update_install", task, app_update_install},
    {"app_update_skip", sync, app_update_skip},
    {"app_changelog", task, app_changelog},
});

// A command that throws has a fault of ours: record it and still answer the page.
void run_command(const CommandRow& row, CommandHost& host, CommandCall& call) {
  // The answered() test keeps the first reply when a handler throws after answering. A channel the
  // handler has moved elsewhere also counts as answered, because moving it leaves this one empty;
  // whoever took it then owes the page the reply.
  if (!run_guarded([&] { row.run(host, call); }) && !call.reply.answered()) {
    reject_with_text(call.reply, internal_error_sentence);
  }
}

}  // namespace

const CommandRow* find_command(std::string_view name) {
  // Compares whole names in table order, so "App_Info" or "app_info " finds nothing. The pointer
  // returned leads into the constant table and stays valid for the life of the process.
  for (const CommandRow& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::span<const CommandRow> command_table() {
  return rows;
}

bool handle_invoke(CommandHost& host, CommandCall& call) {
  const CommandRow* row = find_command(call.name);
  if (row == nullptr) return false;
  // For a task row this moves the call away, so after a true result the caller must not count on
  // its name, arguments or reply channel.
  run_command_row(*row, host, call);
  return true;
}

void run_command_row(const CommandRow& row, CommandHost& host, CommandCall& call) {
  if (row.kind != CommandKind::task) {
    run_command(row, host, call);
    return;
  }
  // The task owns its copy of the row and the whole call, since the caller's may be gone by the
  // time it runs. The host is held by reference, which is sound because it outlives the tasks. The
  // lambda is mutable so that the handler can change the call, as answering it does.
  host.runtime().spawn_blocking(
      [row, &host, call = std::move(call)]() mutable { run_command(row, host, call); });
}

std::string unknown_command_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace velmora
