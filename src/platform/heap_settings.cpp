/*
 * Sets two glibc malloc tunables in bytes: 256 KiB and 4 MiB.
 */
#include "platform/heap_settings.h"

#include <malloc.h>

namespace velmora {

void apply_heap_settings() noexcept {
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TOP_PAD, 4 * 1024 * 1024);
}

}  // namespace velmora
