/*
 * Reads and writes the stored form of segments. Both read overloads share one field list, whether
 * the JSON comes as a parsed value or from a cursor.
 */
#include "engine/segment.h"

namespace velmora {

namespace {

// A field added here must also be added to write_json, or stored segments will fail to read back
// as required fields.
template <class Source>
json::Status read_segment(Source& source, Segment& out) {
  json::RecordReader r("struct Segment");
  r.required("start", out.start).required("end", out.end).required("done", out.done);
  return r.read(source);
}

}  // namespace

json::Status read(const json::Value& v, Segment& out) {
  return read_segment(v, out);
}

json::Status read(json::Cursor& cursor, Segment& out) {
  return read_segment(cursor, out);
}

void write_json(json::Writer& w, const Segment& segment) {
  w.begin_object()
      .field("start", segment.start)
      .field("end", segment.end)
      .field("done", segment.done)
      .end_object();
}

void write_segments(json::Writer& w, const std::vector<Segment>& segments) {
  w.begin_array();
  for (const Segment& segment : segments)
    write_json(w, segment);
  w.end_array();
}

}  // namespace velmora
