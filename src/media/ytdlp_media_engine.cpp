/*
 * Puts probing, downloading and clean-up behind the MediaEngine interface: each call goes to the
 * free function of the same name, along with the tool setup given at construction.
 */
#include "media/ytdlp_media_engine.h"

#include "media/media_job.h"
#include "media/media_probe.h"
#include "media/ytdl_leftovers.h"

namespace velmora {
namespace {

class YtdlpMediaEngine final : public MediaEngine {
 public:
  explicit YtdlpMediaEngine(MediaToolSetup setup) : setup_(std::move(setup)) {}

  std::expected<ProbeResult, std::string> run_probe(const MediaProbeRequest& request,
                                                    JobControl& control) override {
    // The namespace must be written out: inside the class, the bare name would find this method
    // and not the free function.
    return velmora::run_probe(request, control, setup_);
  }

  MediaOutcome run_media_job(MediaJob& job, const MediaRunContext& context) override {
    return velmora::run_media_job(job, context, setup_);
  }

  void remove_ytdl_leftovers(const MediaJob& job) override {
    velmora::remove_ytdl_leftovers(job, setup_.leftovers);
  }

 private:
  // Never changed after construction, so calls need no lock to read it.
  const MediaToolSetup setup_;
};

}  // namespace

std::shared_ptr<MediaEngine> make_ytdlp_media_engine(MediaToolSetup setup) {
  return std::make_shared<YtdlpMediaEngine>(std::move(setup));
}

}  // namespace velmora
