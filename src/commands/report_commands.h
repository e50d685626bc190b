#pragma once
// The window's commands for checking a finished file and for problem reports:
//
//   verify_checksum  task  the download's finished file against a pasted checksum:
//                          {"algorithm", "actual", "matches"} (system/checksum.h), or its
//                          sentence as a CommandError
//   report_pending   sync  the crash record waiting for a report, or null
//   report_preview   sync  the Report that sending these words would send now
//   report_send      task  sends the shown `preview` when it still matches the words, else a
//                          fresh report (diagnostics/problem_reports.h); the service's reference,
//                          or its sentence as a CommandError
//   report_dismiss   sync  removes the crash record (a missing one is fine); null
//
// The application's problem-report service (CommandHost::problem_reports) holds the service's
// address, the computer's facts and the crash record's place. Errors carry the code `error`.
// Any thread.

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora {

void verify_checksum(CommandHost& host, CommandCall& call);
void report_pending(CommandHost& host, CommandCall& call);
void report_preview(CommandHost& host, CommandCall& call);
void report_send(CommandHost& host, CommandCall& call);
void report_dismiss(CommandHost& host, CommandCall& call);

}  // namespace velmora
