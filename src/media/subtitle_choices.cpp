/*
 * Turns the two subtitle maps of a probe into one list of choices. Each kind is collected and
 * sorted on its own and the automatic ones are then appended, so the order between the kinds never
 * depends on names. The uploader's map is also consulted for naming the automatic captions.
 */
#include "media/subtitle_choices.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/unicode.h"

namespace velmora {
namespace {

constexpr std::string_view live_chat_key = "live_chat";
constexpr std::string_view original_suffix = "-orig";

// The first name the tracks give; `fallback` when that name is empty or none is given.
std::string track_name(const std::vector<RawSub>& tracks, std::string_view fallback) {
  // The search stops at the first name that is present, even an empty one: tracks named none, "",
  // "English" give the fallback, not "English".
  auto named = std::ranges::find_if(tracks, [](const RawSub& sub) { return sub.name.has_value(); });
  if (named == tracks.end() || named->name->empty()) return std::string(fallback);
  return *named->name;
}

std::vector<SubtitleOption> manual_options(const RawInfo& info) {
  struct Keyed {
    std::string sort_key;
    SubtitleOption option;
  };
  std::vector<Keyed> keyed;
  for (const auto& [code, tracks] : info.subtitles) {
    if (code == live_chat_key) continue;
    std::string name = track_name(tracks, code);
    // Braced initializers are evaluated left to right, so the lower-cased key is made before
    // `name` is moved away.
    keyed.push_back({unicode::to_lower(name), {code, std::move(name), false}});
  }
  std::ranges::stable_sort(keyed, {}, &Keyed::sort_key);
  std::vector<SubtitleOption> options;
  for (Keyed& k : keyed)
    options.push_back(std::move(k.option));
  return options;
}

std::vector<SubtitleOption> automatic_options(const RawInfo& info) {
  std::vector<SubtitleOption> options;
  for (const auto& [code, tracks] : info.automatic_captions) {
    if (!code.ends_with(original_suffix)) continue;
    // "en-orig" has 7 characters, 5 of them the ending, which leaves "en" as the key to look up
    // among the uploader's subtitles.
    const std::string_view base =
        std::string_view(code).substr(0, code.size() - original_suffix.size());
    auto manual = info.subtitles.find(base);
    const std::string name =
        track_name(manual != info.subtitles.end() ? manual->second : tracks, base);
    options.push_back({code, fmt::format("{} (automatic)", name), true});
  }
  // Names are compared byte by byte, so "Zulu" comes before "english"; equal names keep the order
  // of the map.
  std::ranges::stable_sort(options, {}, &SubtitleOption::name);
  return options;
}

}  // namespace

std::vector<SubtitleOption> collect_subtitles(const RawInfo& info) {
  std::vector<SubtitleOption> options = manual_options(info);
  std::vector<SubtitleOption> automatic = automatic_options(info);
  options.insert(options.end(), std::make_move_iterator(automatic.begin()),
                 std::make_move_iterator(automatic.end()));
  return options;
}

}  // namespace velmora
