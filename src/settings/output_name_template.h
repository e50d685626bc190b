#pragma once
// The user's short file-name template for media downloads ("{title}
// ({quality})") turned into a yt-dlp output template, and the short duration
// text used in the names of cut sections. The converted template always ends
// in ".%(ext)s", and literal text in it never contains ".%(ext)s" (percent
// signs come out doubled), so callers may splice in front of that ending.
// Pure functions of their arguments: any thread, no lock.

#include <string>
#include <string_view>

namespace velmora {

// The template used when the user's one is blank.
inline constexpr std::string_view default_name_template = "{title} ({quality})";

// Known placeholders: {title} {uploader} {date} {site} {id} {quality}; any
// other {name} stays as written. `quality` is the chosen option's label, or
// empty for audio.
std::string to_ytdlp_template(std::string_view name_template, std::string_view quality);

// "45s", "2m05s", "1h02m05s": whole seconds, rounded half away from zero;
// negative times count as 0.
std::string format_duration(double seconds);

// Drops control characters (C0, U+007F..U+009F) and the nine characters that
// no file name may hold ("*/:<>?\|), then doubles every `%`.
std::string clean_template_text(std::string_view text);
std::string escape_percent(std::string_view text);

}  // namespace velmora
