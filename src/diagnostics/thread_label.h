// The name a crash record gives the calling thread: "main" for the program's main thread, the
// thread's own name when it was given one (pthread_setname_np), else "unnamed". A thread that was
// never named carries the name it inherited from the program's start, which is how it is told
// apart. Async-signal-safe; reads only the calling thread.
#pragma once

#include <span>
#include <string_view>

namespace velmora {

// Kernel thread names hold at most 15 bytes.
inline constexpr std::size_t thread_label_storage = 16;

// The label, in `storage` or a literal; cut to its valid UTF-8 prefix, since the kernel may have
// cut a name inside a character.
std::string_view current_thread_label(std::span<char, thread_label_storage> storage) noexcept;

}  // namespace velmora
