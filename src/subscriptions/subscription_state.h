#pragma once
// SubscriptionState: the followed channels and playlists of this run, shared by the subscription
// commands, the periodic poller and the checks. It holds the Manager (through which pages are
// probed, items added and the store reached), the list in creation order and the ids of the
// subscriptions whose check is under way.
//
// Locking. The list has one lock and the running set another; neither is held across a probe,
// an add or any other wait, and they are never nested. Every change of the list is followed,
// under the same hold, by saving the whole list under the settings key `subscriptions` (taking
// the store's lock inside the list's). A failed save is the store's to log; the list in memory
// keeps the change. Any thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "manager/manager.h"
#include "subscriptions/subscription.h"

namespace velmora {

inline constexpr std::string_view already_following_message =
    "You already follow this channel or playlist.";

class SubscriptionState {
 public:
  SubscriptionState(std::shared_ptr<Manager> manager, std::vector<Subscription> list);

  // The list stored under `subscriptions`; empty when there is none or it does not read (the
  // row itself is left as it is until the list is next saved). Nothing is logged or written.
  static std::shared_ptr<SubscriptionState> load(std::shared_ptr<Manager> manager);

  const std::shared_ptr<Manager>& manager() const { return manager_; }

  // Every subscription's view, in stored order.
  std::vector<SubscriptionView> views() const;

  // A copy of the subscription with this id (exact match).
  std::optional<Subscription> find(std::string_view id) const;

  bool follows(std::string_view url) const;

  // Appends `subscription` and saves, unless its link is followed already. A subscription whose
  // id is taken gets the next free one ("s" and a later millisecond).
  std::expected<SubscriptionView, std::string> append(Subscription subscription);

  // Sets `enabled`, `quality` and `folder`, and `everyHours` when it is one of the check
  // intervals (else the old one stays), then saves. None, and nothing saved, for an unknown id.
  std::optional<SubscriptionView> update(std::string_view id, bool enabled, std::string quality,
                                         std::uint32_t every_hours, bool folder);

  // Drops every subscription with this id, then saves, also when none was dropped.
  void remove(std::string_view id);

  // Runs `edit` on the subscription with this id and saves; false, with nothing saved, when
  // there is none (it was removed meanwhile).
  bool change(std::string_view id, const std::function<void(Subscription&)>& edit);

  // The ids of the enabled subscriptions whose last check lies at least `everyHours` back at
  // `now_ms` (a check in the future lies 0 ms back), in list order.
  std::vector<std::string> due_ids(std::int64_t now_ms) const;

  // Marks a check of `id` as under way; false when one is already.
  bool begin_check(const std::string& id);
  void end_check(const std::string& id);

 private:
  // Under the list lock.
  void save() const;

  const std::shared_ptr<Manager> manager_;
  mutable std::mutex list_mutex_;
  std::vector<Subscription> list_;
  std::mutex running_mutex_;
  std::set<std::string, std::less<>> running_;
};

}  // namespace velmora
