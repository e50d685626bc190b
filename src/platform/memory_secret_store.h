#pragma once
// A secret store that lives in memory only, for tests: the same contract as the Secret Service
// store, plus a switch that makes writes fail as a store that does not answer would. Safe to
// use from any thread.

#include <map>
#include <mutex>

#include "platform/secret_store.h"

namespace velmora {

class MemorySecretStore final : public SecretStore {
 public:
  std::optional<StoredSecret> read(std::string_view target) override;
  std::expected<void, std::string> write(std::string_view target, std::string_view user,
                                         std::string_view secret) override;
  void remove(std::string_view target) override;
  std::vector<std::string> targets(std::string_view prefix) override;

  // While set, every write fails and changes nothing.
  void refuse_writes(bool refuse);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, StoredSecret, std::less<>> entries_;
  bool refuse_writes_ = false;
};

}  // namespace velmora
