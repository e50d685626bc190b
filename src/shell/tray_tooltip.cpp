/*
 * Sums active downloads one record at a time and formats the total; speed is divided by 1048576,
 * so 1572864 bytes a second shows as 1.5.
 */
#include "shell/tray_tooltip.h"

#include <fmt/format.h>

namespace velmora {

void ActiveDownloads::add(const DownloadInfo& info) {
  if (!is_active(info.state)) return;
  ++count;
  bytes_per_second += info.speed.value_or(0.0);
}

std::string tray_tooltip_text(const ActiveDownloads& active, std::string_view downloading) {
  if (active.count == 0) return "Velmora";
  return fmt::format("Velmora \u00b7 {} {} \u00b7 {:.1f} MB/s", active.count, downloading,
                     active.bytes_per_second / 1'048'576.0);
}

}  // namespace velmora
