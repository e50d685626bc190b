#include "app/argument_memory.h"

#include <cstring>
#include <string_view>

#include "manager/link_password.h"

namespace velmora {

void hide_link_passwords(int argc, char** argv) noexcept {
  try {
    for (int i = 1; i < argc; ++i) {
      const std::size_t size = std::strlen(argv[i]);
      const LinkWithoutPassword split = split_link_password(std::string_view(argv[i], size));
      if (!split.password || split.link.size() >= size) continue;
      std::memcpy(argv[i], split.link.data(), split.link.size());
      std::memset(argv[i] + split.link.size(), 0, size - split.link.size());
    }
  } catch (...) {
    // Out of memory before the program began: the arguments stay as they were.
  }
}

}  // namespace velmora
