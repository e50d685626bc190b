// What the program log keeps out of its files: the user's profile folder becomes "~", every link
// of any scheme (https://, socks5h://, ftp://...) loses its user-info ("user:password@"), and
// every http:// or https:// link also loses its query and its fragment, so neither secrets nor
// personal data reach the log, the crash record or a problem report. Line
// breaks are left alone here (the log writer flattens them; the crash record keeps them).
// Pure functions of their arguments and the environment; safe from any thread. The FixedBuffer
// form allocates nothing and is async-signal-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/fixed_buffer.h"

namespace velmora {

// The profile folder to hide, read from the environment on every call: USERPROFILE when it is
// set, else HOME. None when that value is not valid UTF-8 or 3 bytes long or shorter (a value
// like "/" or "C:\" would hide every path).
std::optional<std::string_view> profile_folder() noexcept;

// Scrubs with profile_folder().
std::string scrub_log_text(std::string_view text);
// Scrubs with the given profile folder (none: links only). Each occurrence of the profile, with
// ASCII letters compared without regard to case, becomes "~"; then a second pass does the same
// for the profile with its backslashes turned into slashes.
std::string scrub_log_text(std::string_view text, std::optional<std::string_view> profile);
// The same into `out`, with two scratch buffers of the same size for the intermediate passes.
void scrub_log_text(std::string_view text, std::optional<std::string_view> profile,
                    FixedBuffer& out, FixedBuffer& scratch_a, FixedBuffer& scratch_b) noexcept;

}  // namespace velmora
