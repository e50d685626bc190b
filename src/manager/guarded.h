#pragma once
// Guarded<T>: a value that can be reached only through its own RankedMutex.
// lock() returns a Locked handle that holds the mutex for as long as it lives
// (or until unlock()) and gives access to the value; nothing else reaches it,
// so a field can not be read or changed without its lock. Thread-safety is
// the mutex's: any thread may lock, one holds at a time, and the rank order
// of lock_rank.h is checked on every lock.

#include <mutex>
#include <utility>

#include "manager/lock_rank.h"

namespace velmora {

template <class T>
class Locked {
 public:
  Locked(RankedMutex& mutex, T& value) : lock_(mutex), value_(&value) {}

  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

  // Ends the hold early; the handle must not be used after it.
  void unlock() { lock_.unlock(); }

 private:
  std::unique_lock<RankedMutex> lock_;
  T* value_;
};

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(LockRank rank, Args&&... args)
      : mutex_(rank), value_(std::forward<Args>(args)...) {}

  Locked<T> lock() { return Locked<T>(mutex_, value_); }
  Locked<const T> lock() const { return Locked<const T>(mutex_, value_); }

 private:
  mutable RankedMutex mutex_;
  T value_;
};

}  // namespace velmora
