#pragma once
// The secret store of the desktop session: the Secret Service (GNOME Keyring, KWallet and
// others) through libsecret. Each entry is an item of the default collection with the
// attributes `target` and `user` and the secret as its value; its label is the target. When no
// Secret Service answers, reads find nothing and writes fail: nothing ever falls back to a
// file. Calls block until the service answers (or an unlock prompt is answered) and are
// serialised inside the store; they may come from any thread but never from the GTK main loop.

#include <mutex>

#include "platform/secret_store.h"

namespace velmora {

class SecretServiceStore final : public SecretStore {
 public:
  std::optional<StoredSecret> read(std::string_view target) override;
  std::expected<void, std::string> write(std::string_view target, std::string_view user,
                                         std::string_view secret) override;
  void remove(std::string_view target) override;
  std::vector<std::string> targets(std::string_view prefix) override;

 private:
  std::mutex mutex_;
};

// The process-wide Secret Service store.
SecretStore& session_secret_store();

}  // namespace velmora
