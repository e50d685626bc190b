/*
 * Reads and writes the stored form of a FetchJob. Reading from a parsed value and from a cursor
 * goes through one template, so both accept the same keys and apply the same default. Header pairs
 * and the validator are checked by hand, and the first mismatch ends the read with an error naming
 * the expected shape. write_json has to use the key names that read_fetch_job asks for, or a saved
 * job could not be resumed.
 */
#include "engine/fetch_job.h"

namespace velmora {

json::Status read(const json::Value& v, HeaderList& out) {
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
  // Clears what the caller's list held, so the result is the stored pairs alone. After a failure
  // partway, `out` holds the pairs before the bad one.
  out = HeaderList();
  for (const json::Value& pair : v.as_array()) {
    if (!pair.is_array()) return std::unexpected(json::invalid_type(pair, "a tuple of size 2"));
    const json::Array& items = pair.as_array();
    if (items.size() != 2) {
      return std::unexpected(json::invalid_length(items.size(), "a tuple of size 2"));
    }
    std::string name, value;
    if (auto s = json::read(items[0], name); !s) return s;
    if (auto s = json::read(items[1], value); !s) return s;
    out.add(std::move(name), std::move(value));
  }
  return {};
}

namespace {

void write_headers(json::Writer& w, const HeaderList& headers) {
  w.begin_array();
  for (const Header& h : headers)
    w.begin_array().value(h.name).value(h.value).end_array();
  w.end_array();
}

}  // namespace

json::Status read(const json::Value& v, Validator& out) {
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "enum Validator"));
  const json::Object& members = v.as_object();
  if (members.size() != 1) {
    return std::unexpected(json::invalid_length(members.size(), "a map of size 1"));
  }
  std::string text;
  // The value is read before the key is looked at, so {"Other": 5} fails on the number and
  // {"Other": "x"} on the unknown key.
  if (auto s = json::read(members[0].value, text); !s) return s;
  if (members[0].key == "ETag") {
    out = ETag{std::move(text)};
  } else if (members[0].key == "LastModified") {
    out = LastModified{std::move(text)};
  } else {
    static constexpr std::string_view names[] = {"ETag", "LastModified"};
    return std::unexpected(json::unknown_variant(members[0].key, names));
  }
  return {};
}

void write_validator(json::Writer& w, const Validator& validator) {
  w.begin_object()
      .field(std::holds_alternative<ETag>(validator) ? "ETag" : "LastModified",
             validator_text(validator))
      .end_object();
}

namespace {

template <class Source>
json::Status read_fetch_job(Source& source, FetchJob& out) {
  // Kept optional so that a missing key can be told from a stored false.
  std::optional<bool> owns_part_file;
  std::string url;
  json::RecordReader r("struct FetchJob");
  r.required("url", url)
      .required("headers", out.headers)
      .required("part_path", out.part_path)
      .optional("owns_part_file", owns_part_file)
      .optional("total", out.total)
      .required("ranges", out.ranges)
      .optional("validator", out.validator)
      .required("segments", out.segments)
      .required("connections", out.connections);
  if (auto s = r.read(source); !s) return s;
  // Assigned only after the whole record has been read, so a failed read leaves the old link in
  // place.
  out.url = std::move(url);
  // Has to follow the read, because the default depends on the segments: without the key, two
  // stored segments give true and an empty list gives false. A stored value wins either way.
  out.owns_part_file = owns_part_file.value_or(!out.segments.empty());
  return {};
}

}  // namespace

json::Status read(const json::Value& v, FetchJob& out) {
  return read_fetch_job(v, out);
}

json::Status read(json::Cursor& cursor, FetchJob& out) {
  return read_fetch_job(cursor, out);
}

void write_json(json::Writer& w, const FetchJob& job) {
  w.begin_object().field("url", job.url.text()).key("headers");
  write_headers(w, job.headers);
  w.field("part_path", job.part_path)
      .field("owns_part_file", job.owns_part_file)
      .field("total", job.total)
      .field("ranges", job.ranges)
      .key("validator");
  if (job.validator) {
    write_validator(w, *job.validator);
  } else {
    // The key is already written, so it needs a value even when there is no validator.
    w.null();
  }
  w.key("segments");
  write_segments(w, job.segments);
  w.field("connections", job.connections).end_object();
}

}  // namespace velmora
