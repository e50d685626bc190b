#pragma once
// The Manager's callbacks into the program. Every changed download goes to the page as
// "download-update" and to the pipe's clients through the update broadcast; when a download this
// run has already seen turns `done` or `error`, a desktop notification says so — unless the
// `notify` setting is off or the user is looking at the window (visible and focused). Every
// removed download goes to the page as "download-removed" with its id.
//
// Both run with the downloads lock held, on whatever thread made the change: they only enqueue
// (the page's events, the broadcast, the notifier's own thread) and never wait for the main
// thread; every service below must be as quick.

#include <functional>
#include <memory>
#include <string_view>

#include "commands/event_emitter.h"
#include "ipc/update_broadcast.h"
#include "manager/manager.h"
#include "platform/desktop_notifier.h"

namespace velmora {

struct DownloadEventServices {
  EventEmitter& events;
  std::shared_ptr<ipc::UpdateBroadcast> updates;
  DesktopNotifier& notifier;
  // Whether the `notify` setting is on.
  std::function<bool()> notify_setting;
  // Whether the window is visible and focused; read from the window's atomics.
  std::function<bool()> user_is_looking;
  // The notification titles ("done", "failed") in the user's language.
  std::function<std::string_view(std::string_view key)> text;
};

UpdateCallback make_update_callback(DownloadEventServices services);
RemovalCallback make_removal_callback(EventEmitter& events);

}  // namespace velmora
