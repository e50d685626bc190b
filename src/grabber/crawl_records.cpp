/*
 * Writes each crawl record as one JSON object through chained writer calls, whose order fixes the
 * order of the keys. The "files" key holds the list itself in a result but only a count in
 * progress.
 */
#include "grabber/crawl_records.h"

namespace velmora {

void write_json(json::Writer& w, const FoundFile& file) {
  w.begin_object()
      .field("url", file.url)
      .field("name", file.name)
      .field("ext", file.ext)
      .field("page", file.page)
      .end_object();
}

void write_json(json::Writer& w, const GrabberResult& result) {
  w.begin_object()
      .field("pages", result.pages)
      .field("files", result.files)
      .field("stopped", result.stopped)
      .end_object();
}

void write_json(json::Writer& w, const GrabberProgress& progress) {
  w.begin_object()
      .field("pages", progress.pages)
      .field("files", progress.files)
      .field("done", progress.done)
      .end_object();
}

}  // namespace velmora
