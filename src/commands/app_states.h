#pragma once
// AppStates: the values that set-up registers once for the whole run and commands look up by
// type (the Manager, the links waiting for the window, the when-done token, ...). One value per
// type; a second registration of a type keeps the first, as the registry of a desktop shell does.
// Each type names itself for the refusal text of a command that finds it missing:
//
//   template <> inline constexpr std::string_view app_state_name<Manager> = "downloads";
//
// Thread safety: any thread may register or look up at any time; a value, once registered, is
// never replaced or dropped before the registry itself, so a looked-up handle stays valid.

#include <any>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace velmora {

// The parameter name under which commands know a state; every registered type defines it.
template <class T>
inline constexpr std::string_view app_state_name = T::app_state_name;

class AppStates {
 public:
  // Registers `value` unless a value of this type is there; false when one was.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value, or nullptr.
  template <class T>
  std::shared_ptr<T> find() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace velmora
