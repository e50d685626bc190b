/*
 * Fills a ListRequest from JSON through one record reader; the order of the calls below is also
 * the order of the values when the input is an array.
 */
#include "commands/list_request.h"

namespace velmora {

json::Status read(const json::Value& v, ListRequest& out) {
  json::RecordReader r("struct ListRequest");
  r.required("url", out.url)
      .required("items", out.items)
      .required("quality", out.quality)
      .required("folder", out.folder)
      .required("title", out.title)
      .required("numbered", out.numbered)
      .required("queue", out.queue)
      .allow_positional();
  return r.read(v);
}

}  // namespace velmora
