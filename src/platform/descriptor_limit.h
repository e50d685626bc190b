#pragma once
// The process's open-descriptor limit. A session's usual soft limit (1,024) is far below what
// the kernel lets the user have; the program raises it to the hard limit once at start, so the
// pipe's clients, the downloads' sockets and files and the log do not run out early. Any
// thread; call before other threads open many descriptors.

namespace velmora {

// Raises the soft RLIMIT_NOFILE to the hard one; false when the system refused.
bool raise_descriptor_limit() noexcept;

}  // namespace velmora
