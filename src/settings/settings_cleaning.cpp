/*
 * Turns a settings record holding arbitrary values into a usable one by dropping or replacing what
 * does not fit, without reporting errors. clean_settings takes the record by value, passes its
 * parts through the helpers one after another and hands the result back. Categories and queues
 * share one filter for names and ids, and their required entry is looked for only after that
 * filter has run, so one dropped for a blank name is replaced by the default. No state is kept
 * between calls.
 */
#include "settings/settings_cleaning.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "core/unicode.h"

namespace velmora {
namespace {

constexpr std::uint64_t max_connections = 16;
constexpr std::uint64_t max_concurrent_downloads = 10;
constexpr std::uint16_t minutes_per_day = 1440;
constexpr std::uint8_t last_weekday = 6;
constexpr std::size_t skip_version_chars = 32;
constexpr std::string_view other_category_id = "other";

// Returns a copy of its own, so the result can be assigned back over the string it was trimmed
// from.
std::string trimmed(std::string_view text) {
  return std::string(unicode::trim_white_space(text));
}

// The lower bound is 1, so a stored 0 becomes 1; with a max of 16, a value of 40 becomes 16.
std::uint64_t clamp_count(std::uint64_t value, std::uint64_t max) {
  return std::clamp<std::uint64_t>(value, 1, max);
}

std::optional<std::string> existing_folder(std::optional<std::string> dir) {
  if (!dir) return std::nullopt;
  std::error_code error;
  // The error_code overload reports a failed lookup instead of throwing, so a folder that cannot
  // be examined is dropped like a missing one.
  if (!std::filesystem::is_directory(*dir, error) || error) return std::nullopt;
  return dir;
}

void clean_catch_rules(CatchRules& rules) {
  rules.extensions = normalize_site_list(rules.extensions, extension_prefixes);
  rules.skip_sites =
      normalize_site_list(rules.skip_sites, skip_site_prefixes, TrailingSlashes::drop);
}

// Trimmed, without any leading `*` and `.`, lower-case; blanks and repeats go.
std::vector<std::string> clean_extensions(const std::vector<std::string>& extensions) {
  std::vector<std::string> out;
  for (const std::string& extension : extensions) {
    std::string_view bare = unicode::trim_white_space(extension);
    // For text made only of `*` and `.` the search gives npos, which min() turns into the full
    // length, leaving nothing. "*.ZIP" becomes "ZIP" here and "zip" below, while ".tar.gz" keeps
    // its inner dot.
    bare.remove_prefix(std::min(bare.find_first_not_of("*."), bare.size()));
    std::string lower = unicode::to_lower(bare);
    if (lower.empty() || std::ranges::find(out, lower) != out.end()) continue;
    out.push_back(std::move(lower));
  }
  return out;
}

// Keeps the items whose trimmed name is not blank and whose id has not been
// kept before, in order, with their names trimmed.
template <class Item>
std::vector<Item> named_and_unique(std::vector<Item> items) {
  std::vector<Item> out;
  std::set<std::string, std::less<>> ids;
  for (Item& item : items) {
    std::string name = trimmed(item.name);
    // The name is tested first, so a blank-named item does not claim its id and a later item with
    // the same id can still be kept. insert() copies the id, which leaves the set intact when the
    // item is moved out below.
    if (name.empty() || !ids.insert(item.id).second) continue;
    item.name = std::move(name);
    out.push_back(std::move(item));
  }
  return out;
}

bool has_id(const auto& items, std::string_view id) {
  return std::ranges::any_of(items, [&](const auto& item) { return item.id == id; });
}

std::vector<Category> clean_categories(std::vector<Category> categories) {
  categories = named_and_unique(std::move(categories));
  for (Category& category : categories) {
    category.extensions = clean_extensions(category.extensions);
    if (category.folder) {
      category.folder = trimmed(*category.folder);
      // A blank folder becomes no folder.
      if (category.folder->empty()) category.folder.reset();
    }
  }
  if (!has_id(categories, other_category_id)) {
    // Relies on make_default_categories() having `other` as its last entry.
    categories.push_back(make_default_categories().back());
  }
  // Moves `other` to the end from wherever it stood; the stable form keeps the remaining
  // categories in the user's order.
  std::ranges::stable_partition(
      categories, [](const Category& category) { return category.id != other_category_id; });
  return categories;
}

void clean_schedule(Schedule& schedule) {
  if (schedule.start && *schedule.start >= minutes_per_day) schedule.start.reset();
  if (schedule.stop && *schedule.stop >= minutes_per_day) schedule.stop.reset();
  std::erase_if(schedule.days, [](std::uint8_t day) { return day > last_weekday; });
  // unique() drops only neighbouring repeats, so the sort must come first: {6, 1, 9, 1} loses 9
  // above, sorts to {1, 1, 6} and ends as {1, 6}.
  std::ranges::sort(schedule.days);
  const auto repeats = std::ranges::unique(schedule.days);
  schedule.days.erase(repeats.begin(), repeats.end());
}

std::vector<Queue> clean_queues(std::vector<Queue> queues) {
  queues = named_and_unique(std::move(queues));
  for (Queue& queue : queues)
    clean_schedule(queue.schedule);
  if (!has_id(queues, main_queue_id)) {
    queues.insert(queues.begin(), make_default_queues().front());
  }
  return queues;
}

// The comparison is exact, so "Dark" gives "system" just as an unknown word does.
std::string one_of_or_system(std::string value, std::string_view a, std::string_view b) {
  return value == a || value == b ? value : std::string("system");
}

}  // namespace

Settings clean_settings(Settings settings) {
  settings.connections = clamp_count(settings.connections, max_connections);
  settings.max_concurrent = clamp_count(settings.max_concurrent, max_concurrent_downloads);
  settings.download_dir = existing_folder(std::move(settings.download_dir));
  clean_catch_rules(settings.catch_rules);
  settings.categories = clean_categories(std::move(settings.categories));
  settings.queues = clean_queues(std::move(settings.queues));
  settings.proxy.host = trimmed(settings.proxy.host);
  settings.proxy.user = trimmed(settings.proxy.user);
  settings.user_agent = trimmed(settings.user_agent);
  settings.name_template = trimmed(settings.name_template);
  // Tested after the trim, so a template of nothing but spaces gets the default too.
  if (settings.name_template.empty()) settings.name_template = default_name_template;
  settings.theme = one_of_or_system(std::move(settings.theme), "light", "dark");
  settings.language = one_of_or_system(std::move(settings.language), "en", "ar");
  // Trimming comes before the cut, so leading blanks do not use up any of the 32 characters.
  settings.skip_version = std::string(
      unicode::cut_chars(unicode::trim_white_space(settings.skip_version), skip_version_chars));
  return settings;
}

}  // namespace velmora
