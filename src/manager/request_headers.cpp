/*
 * Builds the extra header pairs for a download's run and for a probe on one shared core,
 * login_headers, so both choose the Cookie and the login for a link by the same rules. The run
 * looks its cookies up by download id, while the probe takes them from the link context and puts
 * the Referer first.
 */
#include "manager/request_headers.h"

#include "manager/cookie_header.h"
#include "manager/link_password.h"
#include "manager/manager_parts.h"
#include "manager/site_logins.h"

namespace velmora {

std::optional<std::string> safe_referer(const std::optional<std::string>& page) {
  // A page that fails the header check is dropped, so the request goes out without a Referer
  // instead of failing.
  if (!page || !check_request_header({"Referer", *page})) return std::nullopt;
  return page;
}

HeaderList login_headers(Manager& manager, const Link& url, const std::vector<Cookie>& cookies) {
  HeaderList headers;
  if (auto cookie = build_cookie_header(url, cookies)) headers.add("Cookie", std::move(*cookie));
  // A link's own user and password win over a site login for its host.
  if (split_link_password(url.text()).password) return headers;
  if (auto login = build_site_auth_header(manager, url))
    headers.add(std::move(login->name), std::move(login->value));
  return headers;
}

std::vector<Cookie> download_cookies_of(Manager& manager, std::uint64_t id) {
  // Held just for the copy: it is released on return, before login_headers goes on to look up a
  // site login.
  auto kept = ManagerParts::download_cookies(manager).lock();
  auto it = kept->find(id);
  return it == kept->end() ? std::vector<Cookie>{} : it->second;
}

HeaderList download_extra_headers(Manager& manager, std::uint64_t id, const Link& url) {
  return login_headers(manager, url, download_cookies_of(manager, id));
}

HeaderList probe_headers(Manager& manager, const Link& url, const LinkContext& context) {
  HeaderList headers;
  if (auto referer = safe_referer(context.page_url)) headers.add("Referer", std::move(*referer));
  for (const Header& header : login_headers(manager, url, context.cookies))
    headers.add(header.name, header.value);
  return headers;
}

}  // namespace velmora
