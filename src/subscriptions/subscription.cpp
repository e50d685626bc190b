/*
 * Converts subscriptions between records and JSON, and decides which key stands for a listed item.
 * The stored record and the window's view share one writer for their common fields, so both give
 * the same keys in the same order before each adds its own last key. The readers fill the caller's
 * record, and the list functions handle the whole stored array at once. Nothing here keeps state:
 * the seen keys belong to the caller.
 */
#include "subscriptions/subscription.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// Every field but the seen keys, in stored order; the stored record and the view go on from here.
void write_common_fields(json::Writer& w, const Subscription& s) {
  w.field("id", s.id)
      .field("url", s.url)
      .field("title", s.title)
      .field("quality", s.quality)
      .field("everyHours", s.every_hours)
      .field("folder", s.folder)
      .field("queue", s.queue)
      .field("enabled", s.enabled)
      .field("lastCheck", s.last_check)
      .field("lastFound", s.last_found)
      .field("totalFound", s.total_found)
      .field("error", s.error);
}

}  // namespace

void write_json(json::Writer& w, const Subscription& subscription) {
  w.begin_object();
  write_common_fields(w, subscription);
  w.field("seen", subscription.seen);
  w.end_object();
}

json::Status read(const json::Value& v, Subscription& out) {
  json::RecordReader r("struct Subscription");
  // A field added to the record belongs here, in write_common_fields and in
  // make_subscription_view, or it is lost on the next load or missing from the view. Making it
  // optional lets lists stored earlier still read.
  r.required("id", out.id)
      .required("url", out.url)
      .required("title", out.title)
      .required("quality", out.quality)
      .required("everyHours", out.every_hours)
      .required("folder", out.folder)
      .required("queue", out.queue)
      .required("enabled", out.enabled)
      .optional("lastCheck", out.last_check)
      .optional("lastFound", out.last_found)
      .optional("totalFound", out.total_found)
      .optional("error", out.error)
      .optional("seen", out.seen);
  return r.read(v);
}

void write_json(json::Writer& w, const SubscriptionView& view) {
  w.begin_object();
  write_common_fields(w, view.subscription);
  w.field("known", view.known);
  w.end_object();
}

json::Status read(const json::Value& v, SubscriptionRequest& out) {
  json::RecordReader r("struct SubscriptionRequest");
  r.required("url", out.url)
      .required("quality", out.quality)
      .required("everyHours", out.every_hours)
      .required("folder", out.folder)
      .required("queue", out.queue)
      .allow_positional();
  return r.read(v);
}

SubscriptionView make_subscription_view(const Subscription& s) {
  SubscriptionView view;
  // Copied field by field, so that up to 5,000 seen keys are not duplicated just to be counted.
  Subscription& shown = view.subscription;
  shown.id = s.id;
  shown.url = s.url;
  shown.title = s.title;
  shown.quality = s.quality;
  shown.every_hours = s.every_hours;
  shown.folder = s.folder;
  shown.queue = s.queue;
  shown.enabled = s.enabled;
  shown.last_check = s.last_check;
  shown.last_found = s.last_found;
  shown.total_found = s.total_found;
  shown.error = s.error;
  view.known = s.seen.size();
  return view;
}

std::string write_subscription_list(const std::vector<Subscription>& list) {
  json::Writer w;
  w.value(list);
  return w.take();
}

std::expected<std::vector<Subscription>, std::string> read_subscription_list(
    std::string_view text) {
  auto list = json::read_document<std::vector<Subscription>>(
      text, {}, [](const json::Value& v, std::vector<Subscription>& out) {
        return json::detail::read_any(v, out);
      });
  if (!list) return std::unexpected(list.error().text());
  return std::move(*list);
}

bool is_check_interval(std::uint32_t hours) {
  constexpr std::array<std::uint32_t, 5> intervals{1, 3, 6, 12, 24};
  return std::ranges::find(intervals, hours) != intervals.end();
}

std::string seen_key(const ProbeEntry& entry, std::string_view subscription_url) {
  // An item titled Intro without a link gives "title:Intro". The links are compared as plain text,
  // so subscription_url must be in its stored spelling.
  if (entry.url.empty() || entry.url == subscription_url) return "title:" + entry.title;
  return entry.url;
}

void remember_seen_key(std::vector<std::string>& seen, std::string key) {
  // Makes room first: 5,000 keys shrink to 4,999 by dropping the oldest at the end, and the insert
  // in front makes 5,000 again.
  if (seen.size() >= max_seen_keys) seen.resize(max_seen_keys - 1);
  seen.insert(seen.begin(), std::move(key));
}

}  // namespace velmora
