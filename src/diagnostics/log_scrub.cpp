/*
 * Rewrites a text in passes, each reading one buffer and filling another: the profile folder as
 * given, the profile with slashes, user-info, then web links. The passes are templates, so the
 * `std::string` and `FixedBuffer` forms run the same code. Each pass keeps `copied`, the start of
 * the text not yet written out, and appends the remainder at its end. The public functions supply
 * empty buffers and put the profile through `usable_profile` first.
 */
#include "diagnostics/log_scrub.h"

#include <cstdlib>

#include "core/unicode.h"

namespace velmora {
namespace {

// Besides sparing short roots, this keeps an empty profile away from `replace_profile`, where a
// match of length zero would never advance.
constexpr std::size_t min_profile_bytes = 4;

bool matches_ignore_ascii_case(std::string_view text, std::size_t at, std::string_view needle) {
  // `at` must not exceed the text's size, or the unsigned subtraction would wrap round.
  if (text.size() - at < needle.size()) return false;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (unicode::ascii_lower(text[at + i]) != unicode::ascii_lower(needle[i])) return false;
  }
  return true;
}

// Every occurrence of `profile`, left to right and without overlap, becomes "~". With
// `as_slashes` the profile's backslashes are read as slashes.
template <class Out>
void replace_profile(std::string_view text, std::string_view profile, bool as_slashes, Out& out) {
  // Only the profile's side is converted. With `as_slashes`, a profile of C:\Users\Ann matches
  // "C:/Users/ann/x" and leaves "~/x".
  auto profile_char = [&](std::size_t i) {
    return as_slashes && profile[i] == '\\' ? '/' : profile[i];
  };
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at + profile.size() <= text.size()) {
    bool hit = true;
    for (std::size_t i = 0; i < profile.size() && hit; ++i) {
      hit = unicode::ascii_lower(text[at + i]) == unicode::ascii_lower(profile_char(i));
    }
    if (!hit) {
      ++at;
      continue;
    }
    out.append(text.substr(copied, at - copied));
    out.push_back('~');
    at += profile.size();
    copied = at;
  }
  out.append(text.substr(copied));
}

// `rest` must not be empty; callers test `end < text.size()` first. White space is detected by
// trimming: if the trimmed view is shorter, `rest` began with some.
bool ends_link(std::string_view rest) {
  const char c = rest.front();
  if (c == '"' || c == '\'' || c == '<' || c == '>') return true;
  return unicode::trim_white_space_start(rest).size() != rest.size();
}

// Writes one link without its query and fragment.
template <class Out>
void append_scrubbed_link(std::string_view link, Out& out) {
  // With neither mark present the search gives npos, and `substr` then keeps the whole link.
  out.append(link.substr(0, link.find_first_of("?#")));
}

bool is_scheme_char(char c) {
  const char lower = unicode::ascii_lower(c);
  return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Drops the user-info ("user:password@") of every link, whatever its scheme (socks5h://,
// ftp://...): the part of the authority up to its last "@".
template <class Out>
void scrub_user_info(std::string_view text, Out& out) {
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = text.find("://", at)) != std::string_view::npos) {
    const std::size_t authority_start = at + 3;
    // Without a scheme character before it, "://" starts no link and is stepped over.
    if (at == 0 || !is_scheme_char(text[at - 1])) {
      at = authority_start;
      continue;
    }
    std::size_t end = authority_start;
    while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' &&
           !ends_link(text.substr(end)))
      ++end;
    const std::size_t at_sign = text.substr(0, end).rfind('@');
    if (at_sign != std::string_view::npos && at_sign >= authority_start) {
      out.append(text.substr(copied, authority_start - copied));
      copied = at_sign + 1;
    }
    at = end;
  }
  out.append(text.substr(copied));
}

template <class Out>
void scrub_links(std::string_view text, Out& out) {
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at + 4 <= text.size()) {
    if (!matches_ignore_ascii_case(text, at, "http")) {
      ++at;
      continue;
    }
    if (!matches_ignore_ascii_case(text, at, "http://") &&
        !matches_ignore_ascii_case(text, at, "https://")) {
      // Skipping all four characters misses nothing, since no other "http" can begin inside this
      // one.
      at += 4;
      continue;
    }
    out.append(text.substr(copied, at - copied));
    std::size_t end = at;
    while (end < text.size() && !ends_link(text.substr(end)))
      ++end;
    append_scrubbed_link(text.substr(at, end - at), out);
    copied = at = end;
  }
  out.append(text.substr(copied));
}

template <class Out>
void scrub(std::string_view text, std::optional<std::string_view> profile, Out& out, Out& a,
           Out& b) {
  // `a` and `b` take turns. Once `text` views `b`, `a` can be emptied for the next pass; `b` must
  // stay untouched until `scrub_user_info` has read it. Without a profile, `a` is used as the
  // caller left it, so it must arrive empty.
  if (profile) {
    replace_profile(text, *profile, false, a);
    replace_profile(std::string_view(a), *profile, true, b);
    text = std::string_view(b);
    a.clear();
  }
  scrub_user_info(text, a);
  scrub_links(std::string_view(a), out);
}

std::optional<std::string_view> usable_profile(std::optional<std::string_view> profile) {
  if (!profile || profile->size() < min_profile_bytes || !unicode::is_valid_utf8(*profile)) {
    return std::nullopt;
  }
  return profile;
}

}  // namespace

std::optional<std::string_view> profile_folder() noexcept {
  const char* value = std::getenv("USERPROFILE");
  if (value == nullptr) value = std::getenv("HOME");
  if (value == nullptr) return std::nullopt;
  // HOME is consulted only when USERPROFILE is absent, so a USERPROFILE refused here means no
  // profile at all. The view points into the environment's own storage and does not outlive a
  // change to that variable.
  return usable_profile(value);
}

std::string scrub_log_text(std::string_view text) {
  return scrub_log_text(text, profile_folder());
}

std::string scrub_log_text(std::string_view text, std::optional<std::string_view> profile) {
  std::string out;
  std::string a;
  std::string b;
  scrub(text, usable_profile(profile), out, a, b);
  return out;
}

void scrub_log_text(std::string_view text, std::optional<std::string_view> profile,
                    FixedBuffer& out, FixedBuffer& scratch_a, FixedBuffer& scratch_b) noexcept {
  // The passes only append, so leftovers from an earlier call would end up in the result.
  out.clear();
  scratch_a.clear();
  scratch_b.clear();
  scrub(text, usable_profile(profile), out, scratch_a, scratch_b);
}

}  // namespace velmora
