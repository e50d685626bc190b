#pragma once
// The Manager's callbacks into the shell: every changed download goes to the page as
// "download-update" with its record, every removed one as "download-removed" with its id. Called
// with the downloads lock held, so they only enqueue. Any thread.

#include "commands/event_emitter.h"
#include "manager/manager.h"

namespace velmora {

UpdateCallback make_update_callback(EventEmitter& events);
RemovalCallback make_removal_callback(EventEmitter& events);

}  // namespace velmora
