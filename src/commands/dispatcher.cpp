#include "commands/dispatcher.h"

#include <array>

#include <fmt/format.h>

#include "commands/app_commands.h"
#include "commands/command_reply.h"
#include "commands/grabber_commands.h"
#include "diagnostics/guarded_task.h"

namespace velmora {
namespace {

constexpr std::string_view internal_error_text = "Velmora ran into an internal error. Try again.";

constexpr auto rows = std::to_array<CommandRow>({
    {"grabber_scan", CommandKind::task, grabber_scan},
    {"grabber_stop", CommandKind::sync, grabber_stop},
    {"app_info", CommandKind::inline_, app_info},
});

// A command that throws has a fault of ours: record it and still answer the page.
void run_command(const CommandRow& row, CommandHost& host, CommandCall& call) {
  if (!run_guarded([&] { row.run(host, call); }) && !call.reply.answered()) {
    reject_with_text(call.reply, internal_error_text);
  }
}

const CommandRow* find_row(std::string_view name) {
  for (const CommandRow& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

std::span<const CommandRow> command_table() { return rows; }

bool handle_invoke(CommandHost& host, CommandCall& call) {
  const CommandRow* row = find_row(call.name);
  if (row == nullptr) return false;
  run_command_row(*row, host, call);
  return true;
}

void run_command_row(const CommandRow& row, CommandHost& host, CommandCall& call) {
  if (row.kind != CommandKind::task) {
    run_command(row, host, call);
    return;
  }
  host.runtime().spawn_blocking(
      [row, &host, call = std::move(call)]() mutable { run_command(row, host, call); });
}

std::string unknown_command_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace velmora
