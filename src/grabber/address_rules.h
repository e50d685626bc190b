#pragma once
// How the site crawl judges an address: the extension of the file it names, the name of that
// file, the site it belongs to and whether it points at this computer or a private network.
// Pure functions of their arguments; no name is ever looked up. Safe from any thread.

#include <optional>
#include <string>

#include "core/url.h"

namespace velmora {

// The lower-case extension of the last path segment (percent-decoded): the part after its
// last ".", when that is 1 to 8 ASCII letters and digits. None for a path that does not
// begin with "/", a segment without ".", or one ending in ".".
std::optional<std::string> get_link_extension(const Url& url);

// The last path segment, percent-decoded, as UTF-8 with U+FFFD for what isn't; empty when the
// path does not begin with "/".
std::string link_file_name(const Url& url);

// The host with every leading "www." removed, in lower case; empty without a host. Scheme and
// port play no part, and any other sub-domain is a site of its own.
std::string make_site_key(const Url& url);
bool is_same_site(const Url& a, const Url& b);

// True for no host, "localhost" and names under it, the IPv4 networks 10/8, 127/8,
// 172.16/12, 192.168/16, 169.254/16 and 0.0.0.0, the IPv6 addresses :: and ::1, fc00::/7,
// fe80::/10, and an IPv6 address that maps an IPv4 address judged local.
bool is_local_host(const Url& url);

}  // namespace velmora
