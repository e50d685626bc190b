#pragma once
// The command layer: everything the page can ask of the program, as named commands over the
// Manager and the other application states. It knows no window toolkit: a bridge of the shell
// (the web view's own, or the test bridge over loopback HTTP) turns each page call into a
// CommandCall and hands it to handle_invoke (dispatcher.h); commands answer through the call's
// ReplyChannel and tell the page about later changes through the EventEmitter of the CommandHost.
//
//   dispatcher.h      the command table, name matching and the three kinds of command
//   command_args.h    state lookup and argument reading with the refusal texts
//   command_reply.h   values, CommandError objects and texts as replies
//   command_host.h    what commands may use of the application
//   app_states.h      the registry of application states set-up fills
//   event_emitter.h   events to the page
//   *_commands.h      one file per command group: app, download, link, queue, settings
//   open_urls.h, when_done_pending.h   the two small states the shell registers for commands
//   list_request.h, probe_reply.h, settings_reply.h   records and replies that belong to the
//                     command layer

#include "commands/command_host.h"
#include "commands/dispatcher.h"
