/*
 * Turns the Manager's callbacks into page events, broadcasts to the pipe's clients and desktop
 * notifications. An update is sent on to the page and the clients first, and then its state is
 * compared with the one remembered for that download to decide on a notification. The two hooks
 * share one small copy of the settings: one hook writes it, the other reads it. Both that copy and
 * the remembered states have their own mutex.
 */
#include "shell/download_events.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "commands/command_reply.h"
#include "platform/system_language.h"
#include "shell/shell_texts.h"

namespace velmora {
namespace {

// The state each download had at its last update this run; never pruned, never stored.
class LastStates {
 public:
  std::optional<DownloadState> exchange(std::uint64_t id, DownloadState state) {
    std::lock_guard lock(mutex_);
    // One lookup does both jobs: a new id is stored and gives none, a known id gets the new state
    // and gives back the old one.
    auto [it, inserted] = states_.try_emplace(id, state);
    if (inserted) return std::nullopt;
    return std::exchange(it->second, state);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, DownloadState> states_;
};

// The settings the notifications read, as the settings hook last gave them.
class NoticeSettings {
 public:
  void take(const Settings& settings) {
    std::lock_guard lock(mutex_);
    notify_ = settings.notify;
    language_ = settings.language;
  }

  bool notify() const {
    std::lock_guard lock(mutex_);
    return notify_;
  }

  ShellLanguage language() const {
    std::lock_guard lock(mutex_);
    return choose_shell_language(language_, system_ui_language());
  }

 private:
  mutable std::mutex mutex_;
  // Until the hook is first called, the defaults of Settings apply.
  bool notify_ = Settings{}.notify;
  std::string language_ = Settings{}.language;
};

bool finished_or_failed(DownloadState state) {
  return state == DownloadState::done || state == DownloadState::error;
}

void notify_if_wanted(App& app, const NoticeSettings& settings, const DownloadInfo& info) {
  if (!settings.notify()) return;
  if (app.window_visible_and_focused()) return;
  bool done = info.state == DownloadState::done;
  std::string title(localize_text(settings.language(), done ? "done" : "failed"));
  std::string body = done ? info.title : info.title + "\n" + info.error.value_or("");
  app.notifier().show(std::move(title), std::move(body));
}

void forward_download_update(App& app, ipc::UpdateBroadcast& updates, LastStates& last_states,
                             const NoticeSettings& settings, const DownloadInfo& info) {
  app.events().emit("download-update", reply_json(info));
  updates.publish(info);
  // Must run at every update, also when no notification can follow, or the next comparison would
  // use an outdated state.
  auto before = last_states.exchange(info.id, info.state);
  // A download first seen as `error` has no earlier state and stays quiet; if it later turns
  // `done`, the change is reported. Further updates in the same state are not.
  if (finished_or_failed(info.state) && before && *before != info.state) {
    notify_if_wanted(app, settings, info);
  }
}

}  // namespace

DownloadEventHooks make_download_event_hooks(App& app,
                                             std::shared_ptr<ipc::UpdateBroadcast> updates) {
  // Shared pointers keep both objects alive as long as any copy of the hooks that use them.
  auto last_states = std::make_shared<LastStates>();
  auto settings = std::make_shared<NoticeSettings>();
  return {[&app, updates = std::move(updates), last_states, settings](const DownloadInfo& info) {
            forward_download_update(app, *updates, *last_states, *settings, info);
          },
          [settings](const Settings& live) { settings->take(live); }};
}

RemovalCallback make_removal_callback(EventEmitter& events) {
  // Holds the emitter by reference, so the emitter must outlive the callback.
  return [&events](std::uint64_t id) { events.emit("download-removed", reply_json(id)); };
}

}  // namespace velmora
