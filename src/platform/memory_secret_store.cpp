/*
 * Keeps secrets in a map from target to user and secret, with a mutex taken by every method, so
 * each call sees the map whole. Results are copies, which stay valid after the lock is released.
 */
#include "platform/memory_secret_store.h"

namespace velmora {

std::optional<StoredSecret> MemorySecretStore::read(std::string_view target) {
  std::lock_guard lock(mutex_);
  // The map's std::less<> comparator lets a string_view be looked up without building a string.
  auto it = entries_.find(target);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> MemorySecretStore::write(std::string_view target,
                                                          std::string_view user,
                                                          std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (refuse_writes_) return std::unexpected("The secret store did not answer.");
  // An existing entry for the target is replaced, user and secret together.
  entries_.insert_or_assign(std::string(target),
                            StoredSecret{std::string(user), std::string(secret)});
  return {};
}

void MemorySecretStore::remove(std::string_view target) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(target); it != entries_.end()) entries_.erase(it);
}

std::vector<std::string> MemorySecretStore::targets(std::string_view prefix) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [target, entry] : entries_) {
    // An empty prefix matches every target; the map's order makes the result sorted.
    if (target.starts_with(prefix)) out.push_back(target);
  }
  return out;
}

void MemorySecretStore::refuse_writes(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_writes_ = refuse;
}

std::size_t MemorySecretStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace velmora
