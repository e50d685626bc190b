/*
 * Converts a Report to and from JSON and normalises the values that go into one. The writer and
 * the reader name the same nine keys, so a new field has to be added to both. The kind and
 * language helpers return views of literals, which stay valid after their arguments are gone.
 */
#include "diagnostics/report.h"

#include "core/json/record_reader.h"
#include "core/json/writer.h"
#include "core/unicode.h"
#include "platform/system_language.h"

namespace velmora {

std::string write_report(const Report& report) {
  json::Writer w;
  w.begin_object()
      .field("machine", report.machine)
      .field("appVersion", report.app_version)
      .field("os", report.os)
      .field("kind", report.kind)
      .field("message", report.message)
      .field("email", report.email);
  // An absent error leaves the key out instead of writing null.
  if (report.error) w.field("error", *report.error);
  w.field("log", report.log).field("lang", report.lang).end_object();
  return w.take();
}

json::Status read(const json::Value& value, Report& out) {
  json::RecordReader r("struct Report");
  r.required("machine", out.machine)
      .required("appVersion", out.app_version)
      .required("os", out.os)
      .required("kind", out.kind)
      .required("message", out.message)
      .required("email", out.email)
      .optional("error", out.error)
      .required("log", out.log)
      .required("lang", out.lang);
  return r.read(value);
}

std::string_view report_kind(std::string_view requested) {
  return requested == "crash" ? "crash" : "problem";
}

std::string report_text(std::string_view text, std::size_t max_chars) {
  // Trimming comes first so that leading blanks don't use up the character limit.
  return std::string(unicode::cut_chars(unicode::trim_white_space(text), max_chars));
}

std::string_view report_language(std::string_view language_setting,
                                 std::string_view system_language) {
  // An explicit "en" beats an Arabic desktop, while any other setting defers to it: "fr" with "ar"
  // gives "ar", and "fr" with "de" gives "en".
  const bool arabic =
      language_setting == "ar" || (language_setting != "en" && system_language == "ar");
  return arabic ? "ar" : "en";
}

std::string_view report_language(std::string_view language_setting) {
  return report_language(language_setting, system_ui_language());
}

}  // namespace velmora
