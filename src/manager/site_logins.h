#pragma once
// Site logins: a user name and password that the user typed for a host after
// a probe was refused with 401. They are kept per lower-case host in the
// Manager's `site_logins` until the program exits and, when the user asks,
// remembered in the secret store under "login:" and the host; they never go
// to the database, the settings or the log. A login is sent as HTTP Basic,
// only to URLs of exactly that host: the HTTP client drops Authorization on
// a redirect to another scheme, host or port.
//
// Any thread. build_site_auth_header reads the secret store while it holds
// the `site_logins` lock, so concurrent builds wait for that read; it is
// called with `download_cookies` held or with no Manager lock at all.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/link.h"
#include "manager/command_error.h"
#include "manager/manager.h"
#include "net/header_list.h"

namespace velmora {

inline constexpr std::string_view enter_user_name = "Enter a username.";

// "login:" followed by the lower-case host: the secret store key of a remembered login.
std::string site_login_key(std::string_view host);

// ("Authorization", "Basic " + Base64 of "user:password") for the URL's host:
// the login typed during this run, else one remembered in the secret store
// (used for this call only); none when there is neither or the URL has no host.
std::optional<Header> build_site_auth_header(Manager& manager, const Link& url);

// Keeps the login for the trimmed, lower-cased host, replacing an earlier
// one; with `remember` it is also written to the secret store (a refused
// write is not reported). Fails only with "Enter a username." when the host
// is blank or the user empty.
std::expected<void, CommandError> save_site_login(Manager& manager, std::string_view host,
                                                  std::string_view user, std::string_view password,
                                                  bool remember);

}  // namespace velmora
