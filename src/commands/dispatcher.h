#pragma once
// The command dispatcher: the one way the page reaches the program. handle_invoke() matches the
// call's name exactly (byte for byte, case-sensitive, no trimming) against the command table and
// runs the command in its kind:
//
//   inline, sync  the command runs on the calling thread and answers before handle_invoke returns
//                 (the two differ only in where the code lives);
//   task          the whole call moves to a thread of the task runtime and answers when its work
//                 ends; nobody awaits or cancels it. Used for everything that waits on the
//                 network, a child process, a dialog or a long file operation.
//
// An unknown name changes nothing: handle_invoke returns false and the bridge refuses the call
// with "Command {name} not found" (unknown_command_text). A command that throws is recorded as a
// crash and its call rejected with the internal-error sentence, so the page never waits forever.
//
// The table is built once, from the command groups, and read without a lock; any thread may call.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora {

enum class CommandKind : std::uint8_t { inline_, sync, task };

using CommandHandler = void (*)(CommandHost& host, CommandCall& call);

struct CommandRow {
  std::string_view name;
  CommandKind kind;
  CommandHandler run;
};

// Every command of the program, in table order.
std::span<const CommandRow> command_table();

// The row of the command named exactly `name`, or nullptr. A bridge matches the name with it
// before it does anything else with the call (such as reading the argument body).
const CommandRow* find_command(std::string_view name);

// Runs the command the call names; false, with the call untouched, for an unknown name.
bool handle_invoke(CommandHost& host, CommandCall& call);

// Runs one row in its kind; handle_invoke once it has found the row.
void run_command_row(const CommandRow& row, CommandHost& host, CommandCall& call);

// The bridge's refusal of a name that is not in the table.
std::string unknown_command_text(std::string_view name);

}  // namespace velmora
