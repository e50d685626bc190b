#pragma once
// How yt-dlp version names are ordered and which ones may name a folder.
//
// compare_versions(a, b) is true when a is newer than b. Leading lower-case "v"s are dropped,
// the rest is split at every dot (empty pieces kept) and each piece read as an unsigned 64-bit
// number: one or more decimal digits, optionally after one "+"; anything else (empty, a
// letter, a minus, a value too large) reads 0. The lists are compared from the left; when one
// runs out first with all else equal, the longer one is newer. No white space is trimmed. So
// "2025.10.22" is newer than "2025.9.30", "2025.09.30" equals "2025.9.30", "v1.0" equals "1.0"
// and "1.2.3.0" is newer than "1.2.3".
//
// Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

bool compare_versions(std::string_view a, std::string_view b);

// Newest first; names that compare equal keep their order.
void sort_newest_first(std::vector<std::string>& names);

// A name an update may be installed under: only ASCII letters, digits and dots, with at least
// one letter or digit (so never "..", a slash or an empty name).
bool is_valid_version_name(std::string_view name);

}  // namespace velmora
