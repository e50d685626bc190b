#include "shell/tray_tooltip.h"

#include <fmt/format.h>

namespace velmora {

std::string tray_tooltip_text(const std::vector<DownloadInfo>& downloads,
                              std::string_view downloading) {
  std::size_t active = 0;
  double bytes_per_second = 0;
  for (const DownloadInfo& info : downloads) {
    if (!is_active(info.state)) continue;
    ++active;
    bytes_per_second += info.speed.value_or(0.0);
  }
  if (active == 0) return "Velmora";
  return fmt::format("Velmora \u00b7 {} {} \u00b7 {:.1f} MB/s", active, downloading,
                     bytes_per_second / 1'048'576.0);
}

}  // namespace velmora
