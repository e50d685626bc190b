/*
 * Turns each change or removal of a download into messages for the page, the pipe's clients and
 * the desktop. One update runs through forward_download_update: page event, broadcast, then a
 * comparison with the state kept in LastStates, which decides about a notification. The removal
 * callback keeps no state and leaves LastStates as it is.
 */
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
  // Gives the state recorded before this one, or none for an id not seen yet; try_emplace has then
  // already stored the new state.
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

void notify_if_wanted(const DownloadEventServices& services, const DownloadInfo& info) {
  if (!services.notify_setting() || services.user_is_looking()) return;
  bool done = info.state == DownloadState::done;
  std::string title(services.text(done ? "done" : "failed"));
  std::string body = done ? info.title : info.title + "\n" + info.error.value_or("");
  services.notifier.show(std::move(title), std::move(body));
}

void forward_download_update(const DownloadEventServices& services, LastStates& last_states,
                             const DownloadInfo& info) {
  services.events.emit("download-update", reply_json(info));
  services.updates->publish(info);
  // The state is recorded before the settings are asked, so a finish passed over while
  // notifications are off is not announced by a later, equal update.
  auto before = last_states.exchange(info.id, info.state);
  if (finished_or_failed(info.state) && before && *before != info.state) {
    notify_if_wanted(services, info);
  }
}

}  // namespace

UpdateCallback make_update_callback(DownloadEventServices services) {
  // LastStates holds a mutex and can't be copied, so copies of the callback share one map through
  // the pointer.
  auto last_states = std::make_shared<LastStates>();
  return [services = std::move(services), last_states](const DownloadInfo& info) {
    forward_download_update(services, *last_states, info);
  };
}

RemovalCallback make_removal_callback(EventEmitter& events) {
  return [&events](std::uint64_t id) { events.emit("download-removed", reply_json(id)); };
}

}  // namespace velmora
