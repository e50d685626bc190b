/*
 * Stores logins under prefixed targets in a secret store and takes the prefix off again when
 * listing. The functions that are given a store do the work, and the shorter overloads pass them
 * the session's store.
 */
#include "system/credentials.h"

#include "core/unicode.h"
#include "platform/secret_service_store.h"

namespace velmora {

std::string credential_target(std::string_view key) {
  return "Velmora:" + std::string(key);
}

std::optional<Credential> read_credential(SecretStore& store, std::string_view key) {
  auto entry = store.read(credential_target(key));
  if (!entry) return std::nullopt;
  return Credential{unicode::decode_utf8_lossy(entry->user),
                    unicode::decode_utf8_lossy(entry->secret)};
}

bool write_credential(SecretStore& store, std::string_view key, std::string_view user,
                      std::string_view secret) {
  // Only success or refusal is passed on; the store's own result is dropped.
  return store.write(credential_target(key), user, secret).has_value();
}

void delete_credential(SecretStore& store, std::string_view key) {
  store.remove(credential_target(key));
}

std::vector<std::string> credential_keys(SecretStore& store, std::string_view prefix) {
  const std::string target_prefix = credential_target(prefix);
  // The length of "Velmora:" alone, 8 characters, and not that of target_prefix: for the prefix
  // "login:" the target "Velmora:login:example.org" becomes "login:example.org", a key that
  // read_credential takes as it is.
  const std::size_t own_prefix = credential_target("").size();
  std::vector<std::string> keys;
  for (const std::string& target : store.targets(target_prefix))
    keys.push_back(target.substr(own_prefix));
  return keys;
}

std::optional<Credential> read_credential(std::string_view key) {
  return read_credential(session_secret_store(), key);
}

bool write_credential(std::string_view key, std::string_view user, std::string_view secret) {
  return write_credential(session_secret_store(), key, user, secret);
}

void delete_credential(std::string_view key) {
  delete_credential(session_secret_store(), key);
}

}  // namespace velmora
