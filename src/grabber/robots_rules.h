#pragma once
// The part of a site's robots.txt that binds this program: the Disallow path prefixes of every
// group addressed to all crawlers ("*") or to a user agent whose name contains "velmora" in
// any letter case. Consecutive User-agent lines form one group; any other line ends the run
// of agent lines, so the next User-agent line starts a new group. Malformed lines are
// ignored. Pure functions; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

#include "core/url.h"

namespace velmora {

// The Disallow values (as written, non-empty) of the groups that apply, in file order.
std::vector<std::string> parse_robots_txt(std::string_view text);

// Whether a rule disallows the address's path (percent-encoded as in the address, without
// its query). Trailing "*" of a rule are ignored; a rule that is then empty disallows every
// path; otherwise it is a case-sensitive byte prefix.
bool robots_disallows(const std::vector<std::string>& rules, const Url& url);

}  // namespace velmora
