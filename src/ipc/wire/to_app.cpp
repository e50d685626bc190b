/*
 * Translates a client's requests to and from JSON with the same scheme as the replies: a describe
 * function per record, used for both directions, and a tags table in step with the ToApp variant.
 * Once a request is read, request_id gives the number that its reply has to repeat.
 */
#include "ipc/wire/to_app.h"

#include <array>

#include "ipc/wire/wire_message.h"

namespace velmora::ipc {
namespace {

constexpr auto required = Presence::required;
constexpr auto optional = Presence::optional;

// In the variant's order.
constexpr std::array<std::string_view, 7> tags = {"ping", "probe", "download", "sendUrl",
                                                  "show", "catch", "add"};

}  // namespace

void describe(auto& v, RecordOf<Ping> auto& r) {
  v("id", r.id, required)("version", r.version, required);
}

// The page address is required for a probe, though sendUrl and catch may omit it.
void describe(auto& v, RecordOf<Probe> auto& r) {
  v("id", r.id, required)("url", r.url, required)("pageUrl", r.page_url, required)(
      "cookies", r.cookies, optional);
}

// Optional fields stand last in these records, so an array may stop after optionId. One that sets
// force must also fill the place of mp3Bitrate, as position alone identifies a field.
void describe(auto& v, RecordOf<Download> auto& r) {
  v("id", r.id, required)("probeId", r.probe_id, required)("optionId", r.option_id, required)(
      "mp3Bitrate", r.mp3_bitrate, optional)("force", r.force, optional);
}

void describe(auto& v, RecordOf<SendUrl> auto& r) {
  v("id", r.id, required)("url", r.url, required)("pageUrl", r.page_url, optional)(
      "cookies", r.cookies, optional);
}

void describe(auto& v, RecordOf<Show> auto& r) {
  v("id", r.id, required);
}

void describe(auto& v, RecordOf<Catch> auto& r) {
  v("id", r.id, required)("url", r.url, required)("pageUrl", r.page_url, optional)(
      "fileName", r.file_name, optional)("size", r.size, optional)("mime", r.mime, optional)(
      "cookies", r.cookies, optional);
}

void describe(auto& v, RecordOf<Add> auto& r) {
  v("id", r.id, required)("url", r.url, required)("folder", r.folder, optional)("start", r.start,
                                                                                optional);
}

std::expected<ToApp, json::Error> read_to_app(std::string_view body) {
  // Positional requests may leave off trailing fields that have a default.
  return read_tagged<ToApp>(
      body, tags, "internally tagged enum ToApp", [](const json::Value& message, auto& record) {
        // Unlike the reply reader, this allows a shortened array for every request type.
        return read_described(message, "a request", record,
                              json::RecordReader::Tail::optional_may_be_left_off, 1);
      });
}

std::string write_to_app(const ToApp& request) {
  return write_tagged(request, tags);
}

std::uint32_t request_id(const ToApp& request) {
  // Compiles only while every alternative has an `id` of one common type, so a new request record
  // needs that member too.
  return std::visit([](const auto& record) { return record.id; }, request);
}

}  // namespace velmora::ipc
