#include "shell/download_events.h"

#include "commands/command_reply.h"

namespace velmora {

UpdateCallback make_update_callback(EventEmitter& events) {
  return [&events](const DownloadInfo& info) { events.emit("download-update", reply_json(info)); };
}

RemovalCallback make_removal_callback(EventEmitter& events) {
  return [&events](std::uint64_t id) { events.emit("download-removed", reply_json(id)); };
}

}  // namespace velmora
