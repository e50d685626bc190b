#pragma once
// The Manager's callbacks into the shell. Every changed download goes to the page as
// "download-update" and to the pipe's clients through the update broadcast; when a download this
// run has already seen turns `done` or `error`, a desktop notification says so — unless the
// `notify` setting is off or the user is looking at the window (visible and focused). Every
// removed download goes to the page as "download-removed" with its id.
//
// Both run with the downloads lock held, on whatever thread made the change: they only enqueue
// (the page's events, the broadcast, the notifier's own thread) and never wait for the main
// thread; the window's visibility and focus are read from its atomics. The `notify` and
// `language` settings come from the Manager's settings hook, which keeps a copy of them current,
// so the update callback never reads the Manager.

#include <memory>

#include "ipc/update_broadcast.h"
#include "manager/manager.h"
#include "shell/app.h"

namespace velmora {

struct DownloadEventHooks {
  UpdateCallback update;
  // For ManagerSetup::settings_hook.
  SettingsHook settings_changed;
};

DownloadEventHooks make_download_event_hooks(App& app,
                                             std::shared_ptr<ipc::UpdateBroadcast> updates);
RemovalCallback make_removal_callback(EventEmitter& events);

}  // namespace velmora
