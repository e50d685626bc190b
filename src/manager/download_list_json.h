#pragma once
// The page's list of downloads as one JSON array, written from the records where they live.
// Ten thousand records make some 7 MB of text, about 50 ms on one core: the array is written in
// slices of consecutive records on the cores beside the caller, and the slices joined in order.

#include <span>
#include <string>

#include "manager/download_info.h"

namespace velmora {

// The records as a compact JSON array, in the given order, each as write_json writes it. The
// records are only read, from several threads at once; the caller keeps them unchanged until
// the call returns.
std::string write_download_list(std::span<const DownloadInfo* const> records);

}  // namespace velmora
