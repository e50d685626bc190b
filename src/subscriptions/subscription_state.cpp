/*
 * Keeps the subscription list in memory and writes the whole of it back to the settings after a
 * change. Lookups and changes run under list_mutex_ and hand back copies or views, so a caller is
 * left with no reference into the vector once the lock is gone. The set of running checks is
 * guarded apart from the list: a begin_check that returned true needs a later end_check, or that
 * id stays refused.
 */
#include "subscriptions/subscription_state.h"

#include <algorithm>
#include <charconv>

#include "storage/store.h"

namespace velmora {
namespace {

constexpr std::uint64_t hour_ms = 3'600'000;

// The number after the "s" of a subscription id; none when it is not one.
std::optional<std::uint64_t> id_time(std::string_view id) {
  if (!id.starts_with('s')) return std::nullopt;
  const std::string_view digits = id.substr(1);
  std::uint64_t value = 0;
  const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is not a digit, so the end test refuses "s12x";
  // an empty or overflowing number comes back as a fault.
  if (fault != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Takes no lock itself; append calls it while holding list_mutex_.
bool has_id(const std::vector<Subscription>& list, std::string_view id) {
  return std::ranges::any_of(list, [&](const Subscription& s) { return s.id == id; });
}

}  // namespace

SubscriptionState::SubscriptionState(std::shared_ptr<Manager> manager,
                                     std::vector<Subscription> list)
    : manager_(std::move(manager)), list_(std::move(list)) {}

std::shared_ptr<SubscriptionState> SubscriptionState::load(std::shared_ptr<Manager> manager) {
  // Has to run before `manager` is moved into the new state below.
  std::optional<std::string> stored = manager->read_stored_setting(subscriptions_key);
  std::vector<Subscription> list;
  if (stored) {
    if (auto read = read_subscription_list(*stored)) list = std::move(*read);
  }
  return std::make_shared<SubscriptionState>(std::move(manager), std::move(list));
}

std::vector<SubscriptionView> SubscriptionState::views() const {
  std::lock_guard lock(list_mutex_);
  std::vector<SubscriptionView> views;
  views.reserve(list_.size());
  for (const Subscription& s : list_)
    views.push_back(make_subscription_view(s));
  return views;
}

std::optional<Subscription> SubscriptionState::find(std::string_view id) const {
  std::lock_guard lock(list_mutex_);
  auto it = std::ranges::find(list_, id, &Subscription::id);
  if (it == list_.end()) return std::nullopt;
  return *it;
}

bool SubscriptionState::follows(std::string_view url) const {
  std::lock_guard lock(list_mutex_);
  // The url is compared as it is spelled, so the caller has to pass the same spelling that was
  // stored.
  return std::ranges::any_of(list_, [&](const Subscription& s) { return s.url == url; });
}

std::expected<SubscriptionView, std::string> SubscriptionState::append(Subscription subscription) {
  // One hold covers the duplicate test, the choice of id and the insertion, so two threads adding
  // the same url cannot both get past the test.
  std::lock_guard lock(list_mutex_);
  if (std::ranges::any_of(list_, [&](const Subscription& s) { return s.url == subscription.url; }))
    return std::unexpected(std::string(already_following_message));
  // Two subscriptions added in the same millisecond must not share an id, which every later
  // command names them by.
  if (auto time = id_time(subscription.id)) {
    // With "s100" and "s101" taken, a new "s100" is tried as "s101" and ends as "s102".
    while (has_id(list_, subscription.id))
      subscription.id = "s" + std::to_string(++*time);
  }
  list_.push_back(std::move(subscription));
  save();
  // The argument was moved into the list, so the view is made from the stored element.
  return make_subscription_view(list_.back());
}

std::optional<SubscriptionView> SubscriptionState::update(std::string_view id, bool enabled,
                                                          std::string quality,
                                                          std::uint32_t every_hours, bool folder) {
  std::lock_guard lock(list_mutex_);
  auto it = std::ranges::find(list_, id, &Subscription::id);
  if (it == list_.end()) return std::nullopt;
  it->enabled = enabled;
  it->quality = std::move(quality);
  if (is_check_interval(every_hours)) it->every_hours = every_hours;
  it->folder = folder;
  save();
  return make_subscription_view(*it);
}

void SubscriptionState::remove(std::string_view id) {
  std::lock_guard lock(list_mutex_);
  std::erase_if(list_, [&](const Subscription& s) { return s.id == id; });
  save();
}

bool SubscriptionState::change(std::string_view id,
                               const std::function<void(Subscription&)>& edit) {
  std::lock_guard lock(list_mutex_);
  auto it = std::ranges::find(list_, id, &Subscription::id);
  if (it == list_.end()) return false;
  // `edit` runs under list_mutex_, which is not recursive: calling back into a method here that
  // takes that lock would deadlock. The reference it gets is good only during the call.
  edit(*it);
  save();
  return true;
}

std::vector<std::string> SubscriptionState::due_ids(std::int64_t now_ms) const {
  // A negative time is raised to 0 first; cast as it is, it would become a huge number and make
  // enabled subscriptions look due.
  const auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
  std::lock_guard lock(list_mutex_);
  std::vector<std::string> due;
  for (const Subscription& s : list_) {
    // The subtraction is unsigned and would wrap to a huge age for a check dated after `now`.
    const std::uint64_t age = s.last_check > now ? 0 : now - s.last_check;
    // hour_ms is 64 bits wide, so the product is too. An interval of 6 hours is due from an age of
    // 21,600,000 ms on.
    if (s.enabled && age >= s.every_hours * hour_ms) due.push_back(s.id);
  }
  return due;
}

bool SubscriptionState::begin_check(const std::string& id) {
  std::lock_guard lock(running_mutex_);
  // insert tests and marks in one step, so of two threads starting the same id just one gets true.
  return running_.insert(id).second;
}

void SubscriptionState::end_check(const std::string& id) {
  std::lock_guard lock(running_mutex_);
  running_.erase(id);
}

// Reads list_ without locking, as the callers hold list_mutex_ already and must have finished
// their change before the call.
void SubscriptionState::save() const {
  const std::string text = write_subscription_list(list_);
  manager_->save_stored_setting(subscriptions_key, text);
}

}  // namespace velmora
