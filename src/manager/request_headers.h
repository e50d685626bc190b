#pragma once
// The request headers that carry what the browser and the user gave for a
// link: the page it came from (Referer), the browser's cookies (Cookie) and
// a site login (Authorization, Basic). A download's run adds the Cookie and
// login pairs to the headers stored in its job; they are built once per run
// from the download's cookies in memory and the logins of its host, and are
// never stored. A probe sends all three. Values from outside that hold CR,
// LF or NUL are never sent.
//
// Called with no Manager lock held; download_extra_headers takes
// `download_cookies` and then `site_logins`, each for a copy or a look-up.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/cookie.h"
#include "core/link.h"
#include "manager/link_context.h"
#include "manager/manager.h"
#include "net/header_list.h"

namespace velmora {

// The page as a Referer, unless it is absent or would not be a single header line.
std::optional<std::string> safe_referer(const std::optional<std::string>& page);

// The Cookie pair of the cookies that match `url`, then the site login of its host unless
// `url` carries a password of its own.
HeaderList login_headers(Manager& manager, const Link& url, const std::vector<Cookie>& cookies);

// A copy of the cookies kept for download `id`; empty when none.
std::vector<Cookie> download_cookies_of(Manager& manager, std::uint64_t id);

// login_headers with the cookies kept for download `id`.
HeaderList download_extra_headers(Manager& manager, std::uint64_t id, const Link& url);

// What a probe of `url` sends after its Range: Referer, Cookie, Authorization.
HeaderList probe_headers(Manager& manager, const Link& url, const LinkContext& context);

}  // namespace velmora
