#pragma once
// Subscription: a followed channel or playlist page, listed again now and then so that every item
// not seen before is queued (subscription_check.h). The whole list is stored as one JSON array
// under the settings key `subscriptions`, each record with the keys id, url, title, quality,
// everyHours, folder, queue, enabled, lastCheck, lastFound, totalFound, error, seen in this order;
// reading it, the first eight are required, the counters default to 0, `error` to null, `seen` to
// an empty list, and unknown keys are ignored. One record that does not read makes the whole list
// unreadable.
//
// The window never sees the seen keys: its view has the same keys up to `error`, then `known`,
// the number of seen keys. A seen key names one item of the listing: its link, or "title:" and
// its title when the link is empty or the followed page's own.
//
// Plain data and pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/record_reader.h"
#include "core/json/writer.h"
#include "manager/probe_result.h"

namespace velmora {

// At most this many seen keys are kept, newest first.
inline constexpr std::size_t max_seen_keys = 5000;

struct Subscription {
  std::string id;       // "s" and the creation time in Unix milliseconds
  std::string url;      // the followed link, normalised (subscription_link.h)
  std::string title;    // the page's title at creation, at most 200 characters
  std::string quality;  // "best", a height such as "1080", "audio" or "mp3"
  std::uint32_t every_hours = 6;
  bool folder = true;  // new items go into a subfolder named after `title`
  std::string queue;
  bool enabled = true;               // the periodic check includes it
  std::uint64_t last_check = 0;      // Unix milliseconds
  std::uint32_t last_found = 0;      // queued by the last successful check
  std::uint32_t total_found = 0;     // queued by every successful check
  std::optional<std::string> error;  // the last check's failure; none after a success
  std::vector<std::string> seen;     // newest first, at most max_seen_keys
  friend bool operator==(const Subscription&, const Subscription&) = default;
};

// The window's view of one subscription: every field but the seen keys, and their number.
struct SubscriptionView {
  Subscription subscription;  // `seen` left empty
  std::uint64_t known = 0;
  friend bool operator==(const SubscriptionView&, const SubscriptionView&) = default;
};

// What subscription_add is asked: from an object by key, or from an array of the five values
// in this order; all five are required.
struct SubscriptionRequest {
  std::string url;
  std::string quality;
  std::uint32_t every_hours = 6;
  bool folder = true;
  std::string queue;
  friend bool operator==(const SubscriptionRequest&, const SubscriptionRequest&) = default;
};

// The stored record.
void write_json(json::Writer& w, const Subscription& subscription);
json::Status read(const json::Value& v, Subscription& out);

void write_json(json::Writer& w, const SubscriptionView& view);
json::Status read(const json::Value& v, SubscriptionRequest& out);

SubscriptionView make_subscription_view(const Subscription& subscription);

// The stored list as one compact JSON array, and read back; one unreadable record fails it all.
std::string write_subscription_list(const std::vector<Subscription>& list);
std::expected<std::vector<Subscription>, std::string> read_subscription_list(std::string_view text);

// The intervals a subscription may be checked at, in hours.
bool is_check_interval(std::uint32_t hours);

// The seen key of a listed item for the subscription that follows `subscription_url`.
std::string seen_key(const ProbeEntry& entry, std::string_view subscription_url);

// Puts `key` first and keeps the newest max_seen_keys.
void remember_seen_key(std::vector<std::string>& seen, std::string key);

}  // namespace velmora
