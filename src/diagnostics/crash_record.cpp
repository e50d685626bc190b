/*
 * Turns a Crash into one JSON object and back through the same three keys. A key renamed in
 * write_crash_json() alone makes read() refuse every new record, and one renamed in both makes it
 * refuse the records already on disk.
 */
#include "diagnostics/crash_record.h"

#include "core/json/parser.h"
#include "core/json/record_reader.h"
#include "core/json/writer.h"

namespace velmora {

json::Status read(const json::Value& value, Crash& out) {
  json::RecordReader r("struct Crash");
  r.required("at", out.at).required("version", out.version).required("error", out.error);
  return r.read(value);
}

std::expected<Crash, json::Error> read_crash_json(std::string_view text) {
  return json::read_document<Crash>(
      text, json::ParseOptions{},
      [](const json::Value& value, Crash& crash) { return read(value, crash); });
}

std::string write_crash_json(const Crash& crash) {
  json::Writer w;
  w.begin_object()
      .field("at", crash.at)
      .field("version", crash.version)
      .field("error", crash.error)
      .end_object();
  return w.take();
}

}  // namespace velmora
