#include "manager/link_password.h"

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

std::string link_password_key(std::uint64_t id) {
  return "download:" + std::to_string(id);
}

bool keep_link_password(Manager& manager, std::uint64_t id, std::string_view user,
                        std::string_view password) {
  return write_credential(manager.secret_store(), link_password_key(id), user, password);
}

void forget_link_password(Manager& manager, std::uint64_t id) {
  delete_credential(manager.secret_store(), link_password_key(id));
}

std::string request_link(Manager& manager, std::uint64_t id, std::string_view stored) {
  if (!find_user_info(stored)) return std::string(stored);
  auto kept = read_credential(manager.secret_store(), link_password_key(id));
  return kept ? with_link_password(stored, kept->secret) : std::string(stored);
}

}  // namespace velmora
