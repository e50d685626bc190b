#pragma once
// The queues dialog's commands — start a queue, stop it, list the running ones — and the
// when-done banner's cancel. A queue is named by its id, compared byte for byte. Starting a queue
// the settings don't list, or stopping one that isn't running, changes nothing and is no error;
// stopping sends the queue's running downloads back to waiting, and never counts as the queue
// having finished. All answer on the calling thread and never fail once their arguments read.

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora::commands {

void start_queue(CommandHost& host, CommandCall& call);
void stop_queue(CommandHost& host, CommandCall& call);
void running_queues(CommandHost& host, CommandCall& call);
// Withdraws the when-done countdown in progress, if any; its timer then ends doing nothing.
void cancel_when_done(CommandHost& host, CommandCall& call);

}  // namespace velmora::commands
