#pragma once
// The catch rules: which links offered by the browser extension or seen on
// the clipboard the program takes over by itself, and the pure decision that
// both callers ask before they act. Every function here works only on values
// the caller owns and keeps no state, so any thread may call it without a lock.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct CatchRules {
  bool enabled = true;
  // Lower case, without a leading `*` or `.` once the settings are applied.
  std::vector<std::string> extensions;
  // Files known to be smaller than this many bytes are left to the browser; 0 = no bound.
  std::uint64_t min_size = 0;
  // Bare lower-case host names; each covers itself and every name below it.
  std::vector<std::string> skip_sites;

  CatchRules();
  friend bool operator==(const CatchRules&, const CatchRules&) = default;
};

CatchRules make_default_catch_rules();

// True when the link is to be caught. The file name, size and page address
// are optional; a link, name or address of an unexpected shape never matches.
bool match_catch_rules(const CatchRules& rules, std::string_view url,
                       const std::optional<std::string>& file_name,
                       std::optional<std::uint64_t> size,
                       const std::optional<std::string>& page_url);

// True when the host of `address`, read as browsers read it (core/url.h), is
// one of `sites` or lies below one of them; false when `address` is not an
// address.
bool is_host_in_sites(std::span<const std::string> sites, std::string_view address);

// What the cleaning does with the `/` at the end of an entry.
enum class TrailingSlashes : std::uint8_t { keep, drop };

// Cleans a list typed by the user: each entry trimmed, lower-cased, stripped
// once of each prefix in the order given, then (with `drop`) of every trailing
// `/`; entries that end empty and repeats are dropped, the first one winning.
// Slashes go before the empty and repeat checks, so a site typed as "/" or
// as "a.com" next to "a.com/" cannot leave an empty entry that would match
// every host, nor a pair of equal ones.
std::vector<std::string> normalize_site_list(std::span<const std::string> entries,
                                             std::span<const std::string_view> prefixes,
                                             TrailingSlashes slashes = TrailingSlashes::keep);

// The prefixes the settings cleaning strips from catch extensions and from
// skipped sites (the sites also drop their trailing slashes).
inline constexpr std::array<std::string_view, 2> extension_prefixes = {"*", "."};
inline constexpr std::array<std::string_view, 4> skip_site_prefixes = {"https://", "http://", "*.",
                                                                       "."};

}  // namespace velmora
