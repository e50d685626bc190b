#include "media/ytdlp_media_engine.h"

namespace velmora {
namespace {

class YtdlpMediaEngine final : public MediaEngine {
 public:
  explicit YtdlpMediaEngine(MediaToolSetup setup) : setup_(std::move(setup)) {}

  std::expected<ProbeResult, std::string> run_probe(const MediaProbeRequest& request,
                                                    JobControl& control) override {
    return velmora::run_probe(request, control, setup_);
  }

  MediaOutcome run_media_job(MediaJob&, const MediaRunContext&) override {
    return MediaOutcome::failure("This version of Velmora can't download video or audio yet.");
  }

  void remove_ytdl_leftovers(const std::vector<std::filesystem::path>&) override {}

 private:
  const MediaToolSetup setup_;
};

}  // namespace

std::shared_ptr<MediaEngine> make_ytdlp_media_engine(MediaToolSetup setup) {
  return std::make_shared<YtdlpMediaEngine>(std::move(setup));
}

}  // namespace velmora
