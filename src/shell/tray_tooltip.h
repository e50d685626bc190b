#pragma once
// The tray icon's tooltip: "Velmora" while nothing downloads, else the number of active downloads
// and their speed together, "Velmora · 2 downloading · 1.5 MB/s" (the middle word in the tray's
// language). A task refreshes it every 2 s and touches the icon only when the text changed.

#include <string>
#include <string_view>
#include <vector>

#include "manager/download_info.h"

namespace velmora {

// What the tooltip counts of the downloads.
struct ActiveDownloads {
  std::size_t count = 0;
  double bytes_per_second = 0;  // a download without a speed adds nothing

  // Counts `info` when it is active.
  void add(const DownloadInfo& info);
};

// `downloading` is the tray language's word for it.
std::string tray_tooltip_text(const ActiveDownloads& active, std::string_view downloading);

}  // namespace velmora
