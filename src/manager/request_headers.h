#pragma once
// The request headers a download's run adds to those stored in its job:
// the Cookie pair built from the browser cookies kept for the download, then
// the pair of the site login typed for its host. They are built once per run
// and never stored. Called on the job's thread with no Manager lock held.

#include <cstdint>
#include <string_view>

#include "manager/manager.h"
#include "net/header_list.h"

namespace velmora {

HeaderList download_extra_headers(Manager& manager, std::uint64_t id, std::string_view url);

}  // namespace velmora
