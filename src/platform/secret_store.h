#pragma once
// A store of secrets addressed by a target text, each with the user name it belongs to. The
// program's one real store is the desktop's Secret Service (secret_service_store.h); tests use
// the in-memory store (memory_secret_store.h). There is no plain-file store: when no Secret
// Service answers, writing fails. Every store may be used from any thread at once.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One entry as the store holds it; the texts are the bytes the writer gave (or, for entries
// made by other programs, whatever those wrote).
struct StoredSecret {
  std::string user;
  std::string secret;

  bool operator==(const StoredSecret&) const = default;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The entry of `target`; none when there is none or the store cannot be reached.
  virtual std::optional<StoredSecret> read(std::string_view target) = 0;
  // Creates the entry of `target` or replaces it, so that one entry is left. The error is one
  // sentence saying why the store refused.
  virtual std::expected<void, std::string> write(std::string_view target, std::string_view user,
                                                 std::string_view secret) = 0;
  // Removes the entry of `target`; no entry, or no store, is no error.
  virtual void remove(std::string_view target) = 0;
  // The targets of this program's entries that begin with `prefix`, each once; none when the
  // store cannot be reached. Nothing is unlocked to list them.
  virtual std::vector<std::string> targets(std::string_view prefix) = 0;
};

}  // namespace velmora
