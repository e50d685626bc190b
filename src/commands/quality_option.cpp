/*
 * Picks one probe option for a quality word and returns a copy of it. choose_option_for_quality
 * sends "mp3" and "audio" to audio_choice and other words to video_choice when there is a video
 * option; without one it falls back to a file option, then to the first in the list. The helpers
 * return pointers into the caller's span, null for no match, and the copy is made only at the end.
 */
#include "commands/quality_option.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace velmora {
namespace {

using Options = std::span<const ProbeOption>;

const ProbeOption* first_where(Options options, auto&& matches) {
  auto it = std::ranges::find_if(options, matches);
  return it == options.end() ? nullptr : &*it;
}

bool is_video(const ProbeOption& option) {
  return option.kind == MediaKind::video;
}

// A decimal height word: digits with an optional leading "+", within 32 bits.
std::optional<std::uint32_t> height_word(std::string_view quality) {
  // from_chars accepts no plus sign, so it is dropped first: "+1080" gives 1080, while "++1080"
  // still fails the digit test.
  if (quality.starts_with('+')) quality.remove_prefix(1);
  if (quality.empty() || !std::ranges::all_of(quality, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t height = 0;
  auto [end, error] = std::from_chars(quality.data(), quality.data() + quality.size(), height);
  // "4294967296" is all digits but one above the 32-bit limit, so it is no height and video_choice
  // treats it like "best".
  if (error != std::errc() || end != quality.data() + quality.size()) return std::nullopt;
  return height;
}

// The tallest video option that `fits`; the later one among equal heights.
const ProbeOption* tallest_video(Options options, auto&& fits) {
  const ProbeOption* best = nullptr;
  for (const ProbeOption& option : options) {
    if (!is_video(option) || !fits(option)) continue;
    // The >= lets a later option replace an equal one: of 720, 1080 and 1080 the last wins.
    if (!best || option.height.value_or(0) >= best->height.value_or(0)) best = &option;
  }
  return best;
}

// The shortest video option; one without a height counts as the tallest; the first of equals.
const ProbeOption* shortest_video(Options options) {
  constexpr auto tallest = std::numeric_limits<std::uint64_t>::max();
  const ProbeOption* best = nullptr;
  for (const ProbeOption& option : options) {
    if (!is_video(option)) continue;
    // The strict < keeps the first of equal heights, the opposite of tallest_video.
    if (!best || option.height.value_or(tallest) < best->height.value_or(tallest)) best = &option;
  }
  return best;
}

const ProbeOption* audio_choice(Options options, std::string_view preferred_id) {
  if (auto* exact =
          first_where(options, [&](const ProbeOption& o) { return o.id == preferred_id; }))
    return exact;
  if (auto* audio =
          first_where(options, [](const ProbeOption& o) { return o.kind == MediaKind::audio; }))
    return audio;
  return first_where(options, [](const ProbeOption& o) { return o.kind == MediaKind::file; });
}

const ProbeOption* video_choice(Options options, std::string_view quality) {
  // With video options of 720 and 1080, "900" takes 720. "480" fits neither, so the shortest, 720
  // again, is taken instead of nothing.
  if (auto height = height_word(quality)) {
    auto fits = [&](const ProbeOption& o) { return o.height.value_or(0) <= *height; };
    if (auto* fitting = tallest_video(options, fits)) return fitting;
    return shortest_video(options);
  }
  return tallest_video(options, [](const ProbeOption&) { return true; });
}

}  // namespace

std::optional<ProbeOption> choose_option_for_quality(std::span<const ProbeOption> options,
                                                     std::string_view quality) {
  const ProbeOption* chosen = nullptr;
  if (quality == "mp3" || quality == "audio") {
    chosen = audio_choice(options, quality == "mp3" ? "mp3" : "m4a");
  } else if (std::ranges::any_of(options, is_video)) {
    chosen = video_choice(options, quality);
  } else {
    chosen = first_where(options, [](const ProbeOption& o) { return o.kind == MediaKind::file; });
    // Only a non-empty list has a front to point at; an empty one leaves `chosen` null.
    if (!chosen && !options.empty()) chosen = &options.front();
  }
  // Null for an empty list, and also for example when "audio" is asked of a list holding nothing
  // but video options with other ids.
  if (!chosen) return std::nullopt;
  return *chosen;
}

}  // namespace velmora
