#include "media/format_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "media/subtitle_choices.h"

namespace velmora {
namespace {

constexpr std::array<std::uint32_t, 9> height_tiers{144,  240,  360,  480, 720,
                                                    1080, 1440, 2160, 4320};
constexpr std::size_t max_list_items = 300;
constexpr double mp3_kbit_per_second = 192;

using Sizes = std::vector<std::optional<std::uint64_t>>;

// Truncation toward zero; negative values and NaN give 0, values past the range its maximum.
template <class Int>
Int clamp_to(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  constexpr double limit = static_cast<double>(std::numeric_limits<Int>::max());
  if (value >= limit) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

std::optional<std::uint64_t> size_of(const RawFormat& f, const std::optional<double>& duration) {
  if (f.filesize) return clamp_to<std::uint64_t>(*f.filesize);
  if (f.filesize_approx) return clamp_to<std::uint64_t>(*f.filesize_approx);
  if (f.tbr && duration) return clamp_to<std::uint64_t>(*f.tbr * 1000 * 0.125 * *duration);
  return std::nullopt;
}

bool is_protected(const RawFormat& f) {
  if (!f.has_drm) return false;
  return (f.has_drm->is_bool() && f.has_drm->as_bool()) || f.has_drm->is_string();
}

bool has_audio(const RawFormat& f) {
  return f.acodec && *f.acodec != "none";
}
bool is_http(const std::optional<std::string>& protocol) {
  return protocol == "http" || protocol == "https";
}

struct Codec {
  int rank;
  std::optional<std::string_view> name;
};

Codec codec_of(const std::optional<std::string>& vcodec) {
  if (!vcodec || vcodec->size() < 3) return {0, std::nullopt};
  const std::string_view c = *vcodec;
  if (c.starts_with("avc") || c.starts_with("h264")) return {4, "H.264"};
  if (c.starts_with("av01")) return {3, "AV1"};
  if (c.starts_with("vp09") || c.starts_with("vp9")) return {2, "VP9"};
  if (c.starts_with("hev") || c.starts_with("hvc") || c.starts_with("h265")) return {1, "HEVC"};
  return {0, std::nullopt};
}

std::uint32_t tier_of(const RawFormat& f) {
  double side = *f.height;
  if (f.width && *f.width > 0 && *f.height > 0) {
    const double long_side = std::max(*f.width, *f.height);
    const double short_side = std::min(*f.width, *f.height);
    side = std::max(short_side, std::round(long_side * 9 * 0.0625));
  }
  const std::uint32_t s = clamp_to<std::uint32_t>(side);
  const double wanted = s * 0.97;
  for (std::uint32_t tier : height_tiers) {
    if (tier >= wanted) return tier;
  }
  return s;
}

// The last of the best by `key` (a later format wins a tie); nullptr for none.
template <class Key>
const RawFormat* best_by(std::span<const RawFormat* const> formats, Key key) {
  const RawFormat* best = nullptr;
  for (const RawFormat* f : formats) {
    if (!best || key(*f) >= key(*best)) best = f;
  }
  return best;
}

struct Formats {
  std::vector<const RawFormat*> usable;
  std::vector<const RawFormat*> video;
  std::vector<const RawFormat*> audio;
};

Formats sort_formats(const RawInfo& info) {
  Formats sorted;
  for (const RawFormat& f : info.formats) {
    if (is_protected(f) || f.protocol == "mhtml" || f.format_id.ends_with("-drc")) continue;
    sorted.usable.push_back(&f);
    if (f.vcodec && *f.vcodec != "none" && f.height && *f.height > 0) sorted.video.push_back(&f);
    if (f.vcodec == "none" && (!f.acodec || *f.acodec != "none")) sorted.audio.push_back(&f);
  }
  return sorted;
}

const RawFormat* best_video_of_tier(const Formats& formats, std::uint32_t tier) {
  std::vector<const RawFormat*> of_tier;
  for (const RawFormat* f : formats.video) {
    if (tier_of(*f) == tier) of_tier.push_back(f);
  }
  return best_by(of_tier, [](const RawFormat& f) {
    return std::tuple(codec_of(f.vcodec).rank, is_http(f.protocol),
                      clamp_to<std::uint32_t>(f.fps.value_or(0)), has_audio(f),
                      clamp_to<std::uint64_t>(f.tbr.value_or(0)));
  });
}

std::optional<std::uint64_t> sum_of(const std::optional<std::uint64_t>& a,
                                    const std::optional<std::uint64_t>& b) {
  if (!a || !b) return a;
  return *a > std::numeric_limits<std::uint64_t>::max() - *b
             ? std::numeric_limits<std::uint64_t>::max()
             : *a + *b;
}

// Selector, extension and sizes of the video option whose format is `v`.
void choose_parts(ProbeOption& option, const RawFormat& v, const Formats& formats,
                  const std::optional<double>& duration) {
  const std::optional<std::uint64_t> video_size = size_of(v, duration);
  const bool mp4 = v.ext == "mp4";
  const RawFormat* audio = nullptr;
  if (!has_audio(v)) {
    audio = pick_best_audio_format(formats.audio, mp4 ? "m4a" : "webm");
    if (!audio) audio = pick_best_audio_format(formats.audio, std::nullopt);
  }
  if (audio) {
    option.selector = fmt::format("{0}+{1}/{0}+bestaudio/{0}", v.format_id, audio->format_id);
    option.ext = mp4 && audio->ext == "m4a" ? "mp4" : "mkv";
    const std::optional<std::uint64_t> audio_size = size_of(*audio, duration);
    option.part_sizes = {video_size, audio_size};
    option.size_estimate = sum_of(video_size, audio_size);
  } else if (has_audio(v) || !v.acodec) {
    option.selector = v.format_id;
    option.ext = v.ext.value_or("mp4");
    option.part_sizes = {video_size};
    option.size_estimate = video_size;
  } else {
    option.selector = fmt::format("{0}+bestaudio/{0}", v.format_id);
    option.ext = "mkv";
    option.part_sizes = {video_size, std::nullopt};
    option.size_estimate = video_size;
  }
}

std::vector<ProbeOption> video_options(const Formats& formats,
                                       const std::optional<double>& duration) {
  std::set<std::uint32_t, std::greater<>> tiers;
  for (const RawFormat* f : formats.video)
    tiers.insert(tier_of(*f));
  std::vector<ProbeOption> options;
  for (std::uint32_t tier : tiers) {
    const RawFormat& v = *best_video_of_tier(formats, tier);
    ProbeOption option;
    option.id = fmt::format("v{}", tier);
    option.kind = MediaKind::video;
    option.height = tier;
    if (v.fps) option.fps = clamp_to<std::uint32_t>(std::round(*v.fps));
    option.label = option.fps && *option.fps > 30 ? fmt::format("{}p{}", tier, *option.fps)
                                                  : fmt::format("{}p", tier);
    if (auto name = codec_of(v.vcodec).name) option.codec = std::string(*name);
    choose_parts(option, v, formats, duration);
    options.push_back(std::move(option));
  }
  return options;
}

// An audio choice whose id is also its extension.
ProbeOption audio_option(std::string_view id, std::string_view label,
                         std::optional<std::string> codec, std::string_view selector) {
  ProbeOption option;
  option.id = std::string(id);
  option.kind = MediaKind::audio;
  option.label = std::string(label);
  option.ext = std::string(id);
  option.codec = std::move(codec);
  option.selector = std::string(selector);
  return option;
}

std::vector<ProbeOption> audio_options(const Formats& formats,
                                       const std::optional<double>& duration) {
  const bool video_with_audio =
      std::ranges::any_of(formats.video, [](const RawFormat* f) { return has_audio(*f); });
  if (formats.audio.empty() && !video_with_audio) return {};
  const RawFormat* best = pick_best_audio_format(formats.audio, std::nullopt);
  const std::optional<std::uint64_t> best_size = best ? size_of(*best, duration) : std::nullopt;
  const RawFormat* best_m4a = pick_best_audio_format(formats.audio, "m4a");
  const std::optional<std::uint64_t> m4a_size =
      best_m4a ? size_of(*best_m4a, duration) : std::nullopt;

  ProbeOption mp3 = audio_option("mp3", "MP3", std::nullopt, "bestaudio/best");
  if (duration) {
    mp3.size_estimate = clamp_to<std::uint64_t>(mp3_kbit_per_second * *duration * 1000 * 0.125);
  }
  mp3.part_sizes = {best_size};

  ProbeOption m4a = audio_option("m4a", "M4A", "AAC", "bestaudio[ext=m4a]/bestaudio/best");
  m4a.size_estimate = m4a_size ? m4a_size : best_size;
  m4a.part_sizes = {best_size};
  return {std::move(mp3), std::move(m4a)};
}

ProbeOption original_file_option(const Formats& formats, const RawInfo& info) {
  auto bare = std::ranges::find_if(formats.usable,
                                   [](const RawFormat* f) { return !f->vcodec && !f->acodec; });
  const RawFormat& target = bare != formats.usable.end() ? **bare : *formats.usable.front();
  ProbeOption option;
  option.id = "file";
  option.kind = MediaKind::file;
  option.label = "Original file";
  option.ext = target.ext ? *target.ext : info.ext.value_or("");
  option.selector = "best";
  option.size_estimate = size_of(target, info.duration);
  option.part_sizes = {option.size_estimate};
  return option;
}

std::string site_of(const RawInfo& info) {
  return info.extractor_key ? *info.extractor_key : info.extractor.value_or("");
}

std::expected<ProbeResult, std::string> single_medium(std::string_view link, const RawInfo& info,
                                                      std::string probe_id) {
  if (info.is_live == true)
    return std::unexpected(std::string("Live streams aren't supported yet."));
  if (!info.formats.empty() && std::ranges::all_of(info.formats, is_protected)) {
    return std::unexpected(
        std::string("This media is DRM-protected. Velmora doesn't download protected content."));
  }
  const Formats formats = sort_formats(info);
  std::vector<ProbeOption> options = video_options(formats, info.duration);
  std::ranges::move(audio_options(formats, info.duration), std::back_inserter(options));
  if (options.empty() && !formats.usable.empty()) {
    options.push_back(original_file_option(formats, info));
  }
  if (options.empty())
    return std::unexpected(std::string("No downloadable media found at this link."));

  ProbeResult result;
  result.probe_id = std::move(probe_id);
  result.url = info.webpage_url.value_or(std::string(link));
  result.title = info.title ? *info.title : info.id.value_or("Untitled");
  result.site = site_of(info);
  result.duration = info.duration;
  result.thumbnail = info.thumbnail;
  result.options = std::move(options);
  result.subtitles = collect_subtitles(info);
  return result;
}

std::optional<ProbeEntry> list_item(const RawEntry& entry, std::uint32_t index,
                                    std::set<std::string, std::less<>>& seen) {
  const std::optional<std::string>& link = entry.url ? entry.url : entry.webpage_url;
  if (!link || !link->starts_with("http") || !seen.insert(*link).second) return std::nullopt;
  ProbeEntry item;
  item.index = index;
  item.url = *link;
  item.title = entry.title ? *entry.title : entry.id.value_or(*link);
  item.duration = entry.duration;
  if (entry.thumbnail) {
    item.thumbnail = entry.thumbnail;
  } else if (!entry.thumbnails.empty()) {
    item.thumbnail = entry.thumbnails.back().url;
  }
  return item;
}

std::expected<ProbeResult, std::string> media_list(std::string_view link, const RawInfo& info,
                                                   std::string probe_id) {
  ProbeResult result;
  std::set<std::string, std::less<>> seen;
  std::uint32_t position = 0;
  for (const RawEntry& entry : info.entries.value_or(std::vector<RawEntry>{})) {
    if (result.entries.size() == max_list_items) break;
    ++position;
    if (auto item = list_item(entry, position, seen)) result.entries.push_back(std::move(*item));
  }
  if (result.entries.empty()) {
    return std::unexpected(
        std::string("This page lists media, but none of the items can be opened."));
  }
  result.probe_id = std::move(probe_id);
  result.url = info.webpage_url.value_or(std::string(link));
  result.title = info.title.value_or("Media list");
  result.site = site_of(info);
  return result;
}

bool is_video(const ProbeOption& option) {
  return option.kind == MediaKind::video;
}

const ProbeOption* first_where(std::span<const ProbeOption> options, auto predicate) {
  auto it = std::ranges::find_if(options, predicate);
  return it == options.end() ? nullptr : &*it;
}

// No video option: the first file option, else the first option.
const ProbeOption* fallback_choice(std::span<const ProbeOption> options) {
  if (auto file =
          first_where(options, [](const ProbeOption& o) { return o.kind == MediaKind::file; }))
    return file;
  return options.empty() ? nullptr : &options.front();
}

// The tallest video option among those `allowed` (no height counts 0; the later one on a tie).
const ProbeOption* tallest_video(std::span<const ProbeOption> options, auto allowed) {
  const ProbeOption* best = nullptr;
  for (const ProbeOption& o : options) {
    if (!is_video(o) || !allowed(o)) continue;
    if (!best || o.height.value_or(0) >= best->height.value_or(0)) best = &o;
  }
  return best;
}

// The shortest video option (no height counts as the tallest; the first one on a tie).
const ProbeOption* shortest_video(std::span<const ProbeOption> options) {
  const ProbeOption* best = nullptr;
  constexpr auto tallest = std::numeric_limits<std::uint32_t>::max();
  for (const ProbeOption& o : options) {
    if (!is_video(o)) continue;
    if (!best || o.height.value_or(tallest) < best->height.value_or(tallest)) best = &o;
  }
  return best;
}

// "720" or "+720" within u32; none for anything else.
std::optional<std::uint32_t> quality_height(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

const ProbeOption* choose_for_quality(std::span<const ProbeOption> options,
                                      std::string_view quality) {
  if (quality == "mp3" || quality == "audio") {
    const std::string_view wanted = quality == "mp3" ? "mp3" : "m4a";
    if (auto exact = first_where(options, [&](const ProbeOption& o) { return o.id == wanted; }))
      return exact;
    if (auto audio =
            first_where(options, [](const ProbeOption& o) { return o.kind == MediaKind::audio; }))
      return audio;
    return first_where(options, [](const ProbeOption& o) { return o.kind == MediaKind::file; });
  }
  const bool has_video = std::ranges::any_of(options, is_video);
  if (!has_video) return fallback_choice(options);
  if (auto height = quality_height(quality)) {
    auto fits = [&](const ProbeOption& o) { return !o.height || *o.height <= *height; };
    if (auto fitting = tallest_video(options, fits)) return fitting;
    return shortest_video(options);
  }
  return tallest_video(options, [](const ProbeOption&) { return true; });
}

}  // namespace

std::expected<ProbeResult, std::string> build_format_options(std::string_view link,
                                                             const RawInfo& info,
                                                             std::string probe_id) {
  if (info.type == "playlist") return media_list(link, info, std::move(probe_id));
  return single_medium(link, info, std::move(probe_id));
}

const RawFormat* pick_best_audio_format(std::span<const RawFormat* const> audio,
                                        std::optional<std::string_view> ext) {
  std::vector<const RawFormat*> candidates;
  for (const RawFormat* f : audio) {
    if (!ext || f->ext == *ext) candidates.push_back(f);
  }
  return best_by(candidates, [](const RawFormat& f) {
    return std::tuple(f.language_preference.value_or(0), !f.audio_channels || *f.audio_channels < 3,
                      f.acodec == "mp4a.40.2", is_http(f.protocol),
                      clamp_to<std::uint64_t>(f.abr ? *f.abr : f.tbr.value_or(0)));
  });
}

std::optional<ProbeOption> pick_option_for_quality(std::span<const ProbeOption> options,
                                                   std::string_view quality) {
  const ProbeOption* chosen = choose_for_quality(options, quality);
  if (!chosen) return std::nullopt;
  return *chosen;
}

}  // namespace velmora
