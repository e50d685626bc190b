#include "app/download_events.h"

#include <mutex>
#include <optional>
#include <unordered_map>

#include "app/shell_texts.h"
#include "commands/command_reply.h"
#include "commands/manager_state.h"

namespace velmora {
namespace {

// The state each download had at its last update this run; never pruned, never stored.
class LastStates {
 public:
  std::optional<DownloadState> exchange(std::uint64_t id, DownloadState state) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = states_.try_emplace(id, state);
    if (inserted) return std::nullopt;
    return std::exchange(it->second, state);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, DownloadState> states_;
};

bool finished_or_failed(DownloadState state) {
  return state == DownloadState::done || state == DownloadState::error;
}

void notify_if_wanted(App& app, const DownloadInfo& info) {
  // The Manager calls this under its downloads lock; a settings snapshot nests inside it.
  auto manager = app.states().find<Manager>();
  if (!manager || !manager->snapshot_settings().notify) return;
  if (app.window_visible_and_focused()) return;
  bool done = info.state == DownloadState::done;
  std::string title(localize_text(app.states(), done ? "done" : "failed"));
  std::string body = done ? info.title : info.title + "\n" + info.error.value_or("");
  app.notifier().show(std::move(title), std::move(body));
}

void forward_download_update(App& app, ipc::UpdateBroadcast& updates, LastStates& last_states,
                             const DownloadInfo& info) {
  app.events().emit("download-update", reply_json(info));
  updates.publish(info);
  auto before = last_states.exchange(info.id, info.state);
  if (finished_or_failed(info.state) && before && *before != info.state) {
    notify_if_wanted(app, info);
  }
}

}  // namespace

UpdateCallback make_update_callback(App& app, std::shared_ptr<ipc::UpdateBroadcast> updates) {
  auto last_states = std::make_shared<LastStates>();
  return [&app, updates = std::move(updates), last_states](const DownloadInfo& info) {
    forward_download_update(app, *updates, *last_states, info);
  };
}

RemovalCallback make_removal_callback(EventEmitter& events) {
  return [&events](std::uint64_t id) { events.emit("download-removed", reply_json(id)); };
}

}  // namespace velmora
