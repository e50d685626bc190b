#pragma once
// The single-instance lock: an exclusive flock on velmora.lock in the program's private data
// folder, taken before the store is opened and held for the life of the process, so one
// profile never has two running programs on its store. It does not depend on the pipe's
// folder: a refused or missing socket folder leaves it standing. The lock goes with the
// process (also when it is killed); the file stays. Blocking system calls; any thread.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/unique_fd.h"

namespace velmora {

inline constexpr std::string_view instance_lock_name = "velmora.lock";

struct InstanceLockRefusal {
  bool held_elsewhere = false;  // another process holds it; else `reason` says what failed
  std::string reason;
};

class InstanceLock {
 public:
  // Creates `data_folder` (0700) when missing and takes the lock without waiting.
  static std::expected<InstanceLock, InstanceLockRefusal> take(
      const std::filesystem::path& data_folder);

  InstanceLock(InstanceLock&&) = default;
  InstanceLock& operator=(InstanceLock&&) = default;

 private:
  explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace velmora
