#pragma once
// The Cookie header of one request, built from the browser cookies that came
// with a link: a cookie goes with a URL when its domain covers the URL's host
// (exactly, or any host below it when the domain begins with a dot), its path
// is a prefix of the URL's path, and, when it is marked secure, the URL is
// https. The URL is the link's reading (core/link.h), so its host is the
// machine the request goes to, an IPv6 address in brackets included. Pure;
// thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cookie.h"
#include "core/link.h"

namespace velmora {

// "name=value" of every matching cookie in list order, joined with "; ";
// none when no cookie matches or the URL is not an address. A cookie whose name
// or value holds CR, LF or NUL is never sent: it could add a header line.
std::optional<std::string> build_cookie_header(const Link& url, const std::vector<Cookie>& cookies);

}  // namespace velmora
