#include "manager/link_password.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "core/unicode.h"
#include "system/credentials.h"

namespace velmora {
namespace {

// Where the user-info of a link lies: [begin, at) before the "@" that ends it.
struct UserInfo {
  std::size_t begin = 0;
  std::size_t at = 0;
};

std::optional<UserInfo> find_user_info(std::string_view link) {
  const std::size_t scheme_end = link.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::size_t begin = scheme_end + 3;
  const std::size_t end = link.find_first_of("/?#", begin);
  const std::string_view authority = link.substr(begin, end - begin);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return UserInfo{begin, begin + at};
}

constexpr std::string_view key_prefix = "download:";

// The download id of a key of this store ("download:<store id>:<id>"); none for any other key.
std::optional<std::uint64_t> own_key_id(std::string_view key, std::string_view store_id) {
  const std::string prefix = fmt::format("{}{}:", key_prefix, store_id);
  if (!key.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = key.substr(prefix.size());
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

}  // namespace

LinkWithoutPassword split_link_password(std::string_view link) {
  LinkWithoutPassword split{std::string(link), {}, std::nullopt};
  const auto info = find_user_info(link);
  if (!info) return split;
  const std::string_view user_info = link.substr(info->begin, info->at - info->begin);
  const std::size_t colon = user_info.find(':');
  split.user = std::string(user_info.substr(0, colon));
  if (colon == std::string_view::npos) return split;
  split.password = std::string(user_info.substr(colon + 1));
  split.link.erase(info->begin + colon, info->at - info->begin - colon);
  return split;
}

std::string with_link_password(std::string_view link, std::string_view password) {
  const auto info = find_user_info(link);
  if (!info || link.substr(info->begin, info->at - info->begin).find(':') != std::string::npos) {
    return std::string(link);
  }
  std::string out(link);
  out.insert(info->at, ":" + std::string(password));
  return out;
}

std::string link_password_key(std::string_view store_id, std::uint64_t id) {
  return fmt::format("{}{}:{}", key_prefix, store_id, id);
}

std::string link_password_owner(std::string_view link) {
  const auto info = find_user_info(link);
  if (!info) return {};
  const std::string_view user_info = link.substr(info->begin, info->at - info->begin);
  const std::size_t end = link.find_first_of("/?#", info->at);
  const std::string_view host = link.substr(info->at + 1, end - info->at - 1);
  return fmt::format("{}@{}", user_info.substr(0, user_info.find(':')),
                     unicode::ascii_lowercase(host));
}

bool keep_link_password(LinkPasswordStore store, std::uint64_t id, std::string_view link,
                        std::string_view password) {
  return write_credential(store.secrets, link_password_key(store.store_id, id),
                          link_password_owner(link), password);
}

void forget_link_password(LinkPasswordStore store, std::uint64_t id) {
  delete_credential(store.secrets, link_password_key(store.store_id, id));
}

std::optional<StoredSecret> saved_link_password(LinkPasswordStore store, std::uint64_t id) {
  return store.secrets.read(credential_target(link_password_key(store.store_id, id)));
}

void put_back_link_password(LinkPasswordStore store, std::uint64_t id,
                            const std::optional<StoredSecret>& saved) {
  if (!saved) return forget_link_password(store, id);
  const std::string target = credential_target(link_password_key(store.store_id, id));
  // A store that refuses now keeps the newer entry, which is bound to the new link's user and
  // host: a run of the old link does not send it unless those are the same.
  (void)store.secrets.write(target, saved->user, saved->secret);
}

std::string request_link(LinkPasswordStore store, std::uint64_t id, std::string_view stored) {
  if (!find_user_info(stored)) return std::string(stored);
  auto kept = read_credential(store.secrets, link_password_key(store.store_id, id));
  if (!kept || kept->user != link_password_owner(stored)) return std::string(stored);
  return with_link_password(stored, kept->secret);
}

void drop_stale_link_passwords(LinkPasswordStore store, const std::vector<std::uint64_t>& loaded,
                               std::uint64_t last_id) {
  for (const std::string& key : credential_keys(store.secrets, key_prefix)) {
    const std::string_view rest = std::string_view(key).substr(key_prefix.size());
    const bool older_form = rest.find(':') == std::string_view::npos;
    const auto id = own_key_id(key, store.store_id);
    // Ids above the counter's start belong to adds made since; they are not stale.
    const bool stale = id && *id <= last_id && std::ranges::find(loaded, *id) == loaded.end();
    if (older_form || stale) delete_credential(store.secrets, key);
  }
}

}  // namespace velmora
