#pragma once
// The pipe's `catch` request: the browser was about to download a file and the program
// decides whether to take it over. In this order:
//   1. a download waiting for a fresh link (the recapture wait) whose expected name equals
//      the caught file's name in lower case gets the link (refresh_job_url); taken when the
//      refresh succeeds;
//   2. otherwise the catch rules decide (link, file name and page as sent, size); no: not taken;
//   3. with "ask" on, the link goes to the window with its context; taken;
//   4. otherwise the link is probed: a plain file (one "file" choice) is added at once and
//      watched, anything else goes to the window; taken, unless the probe or the add failed.
// Every reply carries the catch rules of the settings snapshot taken first. The `mime` the
// browser sends is not used. Blocking; any thread.

#include <string>

#include "ipc/pipe_context.h"
#include "ipc/watched_ids.h"
#include "ipc/wire/caught_reply.h"
#include "ipc/wire/to_app.h"

namespace velmora::ipc {

// The browser's file name when it gave a non-empty one; else the last path segment of the
// link (before any query or fragment), percent-decoded, ill-formed UTF-8 replaced by U+FFFD.
std::string caught_file_name(const Catch& request);

Caught answer_catch(const Catch& request, PipeContext& context, WatchedIds& watched);

}  // namespace velmora::ipc
