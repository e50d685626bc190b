#pragma once
// The program's saved logins: the proxy password (key "proxy") and remembered site logins
// (key "login:" followed by the lower-cased host). Each key is one entry of a secret store
// whose target is "Velmora:" followed by the key, exactly as the caller passes it. Secrets
// never go anywhere else, and nothing here writes to the program log. The overloads without a
// store use the session's Secret Service; all of them may be called from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret_store.h"

namespace velmora {

// The user name and the secret of one entry.
using Credential = StoredSecret;

// What the user is told when the store refuses to keep a password.
inline constexpr std::string_view keyring_refused_message =
    "Couldn't save the password in the system keyring.";

// "Velmora:" followed by `key`.
std::string credential_target(std::string_view key);

// The entry of `key`, its texts decoded as UTF-8 with every ill-formed sequence replaced by
// U+FFFD; none when there is no entry or the store cannot be read.
std::optional<Credential> read_credential(SecretStore& store, std::string_view key);
// Creates or replaces the entry of `key`; false when the store refused.
bool write_credential(SecretStore& store, std::string_view key, std::string_view user,
                      std::string_view secret);
// Removes the entry of `key`; a missing entry is no error and nothing is reported.
void delete_credential(SecretStore& store, std::string_view key);

// The keys of every entry whose key begins with `prefix`.
std::vector<std::string> credential_keys(SecretStore& store, std::string_view prefix);

std::optional<Credential> read_credential(std::string_view key);
bool write_credential(std::string_view key, std::string_view user, std::string_view secret);
void delete_credential(std::string_view key);

}  // namespace velmora
