/*
 * Converts a cookie from and to its JSON record, with the same field order on both sides.
 */
#include "core/cookie.h"

namespace velmora {

json::Status read(const json::Value& v, Cookie& out) {
  // The order of these calls is also the order of the array form, so moving one would change which
  // element fills which field.
  json::RecordReader r("struct Cookie");
  r.required("name", out.name)
      .required("value", out.value)
      .required("domain", out.domain)
      .required("path", out.path)
      .required("secure", out.secure)
      .optional("expires", out.expires)
      .allow_positional();
  return r.read(v);
}

void write_json(json::Writer& w, const Cookie& cookie) {
  w.begin_object()
      .field("name", cookie.name)
      .field("value", cookie.value)
      .field("domain", cookie.domain)
      .field("path", cookie.path)
      .field("secure", cookie.secure)
      .field("expires", cookie.expires)
      .end_object();
}

}  // namespace velmora
