/*
 * Reads a download request from an already parsed JSON value.
 */
#include "manager/download_request.h"

namespace velmora {

json::Status read(const json::Value& v, DownloadRequest& out) {
  json::RecordReader r("struct DownloadRequest");
  // `dir` has to be present even when the folder is chosen automatically; blank text asks for
  // that, not a missing key.
  r.required("probeId", out.probe_id)
      .required("optionId", out.option_id)
      .required("dir", out.dir)
      .optional("mp3Bitrate", out.mp3_bitrate)
      .optional("force", out.force)
      .optional("subtitles", out.subtitles)
      .optional("section", out.section)
      .optional("queue", out.queue)
      .optional("number", out.number)
      .optional("subfolder", out.subfolder);
  return r.read(v);
}

}  // namespace velmora
