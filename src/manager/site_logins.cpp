/*
 * Turns a host's user name and password into an Authorization header and keeps newly typed ones.
 * Saving and looking up both lower-case the host before they touch the map or derive the secret
 * store key, so a login saved under one spelling is found under another. The map in memory is
 * tried first, then the secret store.
 */
#include "manager/site_logins.h"

#include <openssl/evp.h>

#include "core/unicode.h"
#include "core/url.h"
#include "manager/manager_parts.h"
#include "system/credentials.h"

namespace velmora {
namespace {

// Standard Base64 with "=" padding.
std::string base64(std::string_view bytes) {
  // Each group of 3 bytes, full or partial, becomes 4 characters: 4 bytes give 4 * ((4 + 2) / 3) =
  // 8. EVP_EncodeBlock also writes a NUL after them, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<SiteLogin> find_login(Manager& manager, const std::string& host) {
  {
    auto logins = ManagerParts::site_logins(manager).lock();
    if (auto it = logins->find(host); it != logins->end()) return it->second;
  }
  // Read with no lock held (the secret store may be slow), and not kept: a login removed from
  // the secret store is not sent again.
  auto saved = read_credential(manager.secret_store(), site_login_key(host));
  if (!saved) return std::nullopt;
  return SiteLogin{std::move(saved->user), std::move(saved->secret)};
}

}  // namespace

std::string site_login_key(std::string_view host) {
  return "login:" + unicode::to_lower(host);
}

std::optional<Header> build_site_auth_header(Manager& manager, const Link& url) {
  const std::optional<Url>& parsed = url.url();
  // A link that didn't parse, or has no host, can't be matched to a login.
  if (!parsed || parsed->host().empty()) return std::nullopt;
  auto login = find_login(manager, unicode::to_lower(parsed->host()));
  if (!login) return std::nullopt;
  return Header{"Authorization", "Basic " + base64(login->user + ":" + login->password)};
}

std::expected<void, CommandError> save_site_login(Manager& manager, std::string_view host,
                                                  std::string_view user, std::string_view password,
                                                  bool remember) {
  const std::string_view trimmed = unicode::trim_white_space(host);
  // An empty password is accepted; just the host and the user are required.
  if (trimmed.empty() || user.empty()) {
    return std::unexpected(command_error(CommandErrorCode::error, std::string(enter_user_name)));
  }
  const std::string key = unicode::to_lower(trimmed);
  // Stored in memory before the secret store is written, so build_site_auth_header finds the login
  // however that write ends.
  ManagerParts::site_logins(manager).lock()->insert_or_assign(
      key, SiteLogin{std::string(user), std::string(password)});
  if (remember) {
    // A refused write leaves the login for this run only.
    write_credential(manager.secret_store(), site_login_key(key), user, password);
  }
  return {};
}

}  // namespace velmora
