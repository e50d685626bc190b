#pragma once
// The handling of an add: a second start's command-line link over the pipe, and the first
// start's own command-line link without it. In this order:
//   1. http(s) links only: "Only http(s) links can be added.";
//   2. a folder, when one is given and not blank, must be an existing absolute folder that is
//      not protected: "The folder doesn't exist: " or "Velmora doesn't save into system or
//      program folders: " (also for a relative path naming a folder), followed by the folder;
//      checked whether or not the download starts at once;
//   3. without `start` the link goes to the window: opened;
//   4. with `start` the link is probed under a new "x<n>" id: the first choice is added into
//      the folder and watched (started); a list without choices goes to the window (opened);
//      nothing at all: "Nothing to download at that link.". Probe and add failures are passed
//      on with their own sentences.
// Blocking; any thread.

#include <string_view>

#include "ipc/pipe_context.h"
#include "ipc/watched_ids.h"
#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"

namespace velmora::ipc {

inline constexpr std::string_view only_http_added_message = "Only http(s) links can be added.";
inline constexpr std::string_view missing_folder_prefix = "The folder doesn't exist: ";
inline constexpr std::string_view nothing_to_download_message = "Nothing to download at that link.";

// Started, opened or error.
FromApp add_link_request(const Add& request, PipeContext& context, WatchedIds& watched);

}  // namespace velmora::ipc
