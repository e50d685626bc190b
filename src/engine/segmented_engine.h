#pragma once
// SegmentedHttpEngine: the program's own HTTP engine behind the runner's seam. fetch() is
// fetch_download with the engine's timings; pick_free_name() moves the part file to the
// first free name in the download's folder, never replacing a file in a race. Stateless
// apart from its timings: one engine serves every download, from any number of threads.

#include "engine/engine_timings.h"
#include "engine/http_engine.h"

namespace velmora {

class SegmentedHttpEngine final : public HttpEngine {
 public:
  explicit SegmentedHttpEngine(EngineTimings timings = {}) : timings_(timings) {}

  FetchOutcome fetch(FetchJob& job, const FetchContext& context) override;
  std::expected<std::filesystem::path, std::string> pick_free_name(
      const FetchJob& job, const std::filesystem::path& dir, const std::string& file_name) override;

 private:
  const EngineTimings timings_;
};

}  // namespace velmora
