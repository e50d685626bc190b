#pragma once
// The Cookie header of one request, built from the browser cookies that came
// with a link: a cookie goes with a URL when its domain covers the URL's host
// (exactly, or any host below it when the domain begins with a dot), its path
// is a prefix of the URL's path, and, when it is marked secure, the URL is
// https. The URL is read as text (scheme before "://", authority up to the
// first "/", "?" or "#", user information and port dropped) so that the rule
// holds for any link the browser handed over. Pure; thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cookie.h"

namespace velmora {

// "name=value" of every matching cookie in list order, joined with "; ";
// none when no cookie matches or the URL has no "://". A cookie whose name
// or value holds CR, LF or NUL is never sent: it could add a header line.
std::optional<std::string> build_cookie_header(std::string_view url,
                                               const std::vector<Cookie>& cookies);

}  // namespace velmora
