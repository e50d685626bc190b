/*
 * Thin forwarding from the engine interface to the free functions that do the work.
 */
#include "engine/segmented_engine.h"

#include "engine/fetch_download.h"
#include "engine/finished_file.h"

namespace velmora {

FetchOutcome SegmentedHttpEngine::fetch(FetchJob& job, const FetchContext& context) {
  return fetch_download(job, context, timings_);
}

std::expected<std::filesystem::path, std::string> SegmentedHttpEngine::pick_free_name(
    const FetchJob& job, const std::filesystem::path& dir, const std::string& file_name) {
  // The qualifier is needed: inside this member its own name hides the free function.
  return velmora::pick_free_name(job.part_path, dir, file_name);
}

}  // namespace velmora
