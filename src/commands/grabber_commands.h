#pragma once
// The site grabber's commands. grabber_scan crawls a web site from a start page for links to
// files of the chosen types (grabber/site_crawl.h) and answers with what it found; every
// batch of pages is reported to the page as "grabber-progress". grabber_stop ends the crawl
// under way. Both bump the one GrabberStop counter (state `stop`), so a stop or a newer scan
// ends every older crawl at its next batch; the crawl that was ended still answers, with what
// it found so far and `stopped` true.
//
// grabber_scan blocks for the whole crawl: it is a task command, on a thread of its own. The
// crawl's HTTP client is built afresh from a settings snapshot (user agent, proxy) with the
// crawl's own redirect rule; the Manager's shared client is not used.

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora {

// {"pages", "files": [{"url", "name", "ext", "page"}...], "stopped"}, or a CommandError with
// code `error` and the crawl's sentence.
void grabber_scan(CommandHost& host, CommandCall& call);

// Ends any crawl under way; null.
void grabber_stop(CommandHost& host, CommandCall& call);

}  // namespace velmora
