#pragma once
// The system's sentence for an errno value ("No such file or directory"), as the program shows
// every failed file, folder and socket call.

#include <string>
#include <system_error>

namespace velmora {

inline std::string system_message(int error) {
  return std::generic_category().message(error);
}

}  // namespace velmora
