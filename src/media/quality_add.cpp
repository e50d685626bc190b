/*
 * The option is picked before anything is added, so a quality that fits none returns false without
 * calling the manager, and the picked id replaces whatever `request.option_id` held.
 */
#include "media/quality_add.h"

#include <utility>

#include "media/format_options.h"

namespace velmora {

bool add_by_quality(const std::shared_ptr<Manager>& manager, ProbeResult probe,
                    std::string_view quality, DownloadRequest request) {
  auto option = pick_option_for_quality(probe.options, quality);
  if (!option) return false;
  request.option_id = option->id;
  return add_from_held_probe(manager, std::move(probe), request).has_value();
}

}  // namespace velmora
