/*
 * Copies the hard limit into the soft one; when both are equal already, it succeeds without a
 * change.
 */
#include "platform/descriptor_limit.h"

#include <sys/resource.h>

namespace velmora {

bool raise_descriptor_limit() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace velmora
