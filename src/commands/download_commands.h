#pragma once
// The commands on single downloads and on the download list: start one from a probe result,
// pause, resume, cancel, remove, move it in the waiting order or to another queue, give it its
// own speed limit, list them all, open the finished file, show it in its folder, open its
// folder, give a stopped HTTP download a fresh link (typed, or caught again from its page by the
// browser extension) and remember a site login. Each looks up the Manager (`downloads`) and
// reads `id` and its other arguments in the table's order.
//
// Most are thin over the Manager's operations; remove_download and set_download_limit change
// the download table themselves, under the downloads lock. The three file commands reply a
// failure as a plain text, every other failure is a CommandError. All run on the calling
// thread; the clean-up after a cancel or a removal runs as a task of its own.

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora::commands {

void start_download(CommandHost& host, CommandCall& call);
void pause_download(CommandHost& host, CommandCall& call);
void resume_download(CommandHost& host, CommandCall& call);
void cancel_download(CommandHost& host, CommandCall& call);
void remove_download(CommandHost& host, CommandCall& call);
void move_download(CommandHost& host, CommandCall& call);
void list_downloads(CommandHost& host, CommandCall& call);
void open_download(CommandHost& host, CommandCall& call);
void reveal_download(CommandHost& host, CommandCall& call);
void open_download_folder(CommandHost& host, CommandCall& call);
void refresh_link(CommandHost& host, CommandCall& call);
void recapture_link(CommandHost& host, CommandCall& call);
void set_download_queue(CommandHost& host, CommandCall& call);
void set_download_limit(CommandHost& host, CommandCall& call);
void save_login(CommandHost& host, CommandCall& call);

}  // namespace velmora::commands
