/*
 * Turns the parsed JSON tree into the Raw records. Each reader first declares which key fills
 * which field and then lets json::RecordReader go through the object; read_raw_info is the way in
 * and starts with the page's record, whose lists lead to the readers of the nested ones. A fault
 * is handed up as a Status through every level and becomes plain text only at the top.
 */
#include "media/ytdlp_info.h"

#include "core/json/record_reader.h"

namespace velmora {

json::Status read(const json::Value& v, RawFormat& out) {
  json::RecordReader r("struct RawFormat");
  // Only format_id must be there. has_drm is kept as a json::Value, so that a bool and a text both
  // get through the type check.
  r.required("format_id", out.format_id)
      .optional("ext", out.ext)
      .optional("width", out.width)
      .optional("height", out.height)
      .optional("fps", out.fps)
      .optional("vcodec", out.vcodec)
      .optional("acodec", out.acodec)
      .optional("filesize", out.filesize)
      .optional("filesize_approx", out.filesize_approx)
      .optional("tbr", out.tbr)
      .optional("abr", out.abr)
      .optional("protocol", out.protocol)
      .optional("language_preference", out.language_preference)
      .optional("audio_channels", out.audio_channels)
      .optional("has_drm", out.has_drm);
  return r.read(v);
}

json::Status read(const json::Value& v, RawThumbnail& out) {
  json::RecordReader r("struct RawThumbnail");
  r.required("url", out.url);
  return r.read(v);
}

json::Status read(const json::Value& v, RawEntry& out) {
  json::RecordReader r("struct RawEntry");
  // No key is required: an empty object reads as an entry with every field empty.
  r.optional("id", out.id)
      .optional("url", out.url)
      .optional("webpage_url", out.webpage_url)
      .optional("title", out.title)
      .optional("duration", out.duration)
      .optional("thumbnail", out.thumbnail)
      .optional("thumbnails", out.thumbnails);
  return r.read(v);
}

json::Status read(const json::Value& v, RawSub& out) {
  json::RecordReader r("struct RawSub");
  r.optional("name", out.name);
  return r.read(v);
}

namespace {

// A subtitle map: an object of track lists; null (for the map or a list) is a fault.
json::Status read_subtitle_map(const json::Value& v, RawSubtitleMap& out) {
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "a map"));
  out.clear();
  for (const json::Member& member : v.as_object()) {
    std::vector<RawSub> tracks;
    // The list is read into a local first, so a faulty one never enters the map. {"en": [{}],
    // "de": []} gives "en" one track without a name and "de" none.
    if (auto s = json::read(member.value, tracks); !s) return s;
    out.insert_or_assign(member.key, std::move(tracks));
  }
  return {};
}

json::Status read_info(const json::Value& v, RawInfo& out) {
  json::RecordReader r("struct RawInfo");
  r.optional("id", out.id)
      .optional("title", out.title)
      .optional("duration", out.duration)
      .optional("thumbnail", out.thumbnail)
      .optional("extractor_key", out.extractor_key)
      .optional("extractor", out.extractor)
      .optional("webpage_url", out.webpage_url)
      .optional("ext", out.ext)
      .optional("is_live", out.is_live)
      .optional("_type", out.type)
      .optional("formats", out.formats)
      .optional("entries", out.entries)
      .field("subtitles", false,
             [&out](const json::Value& value) { return read_subtitle_map(value, out.subtitles); })
      .field("automatic_captions", false, [&out](const json::Value& value) {
        return read_subtitle_map(value, out.automatic_captions);
      });
  // The object is read only now; the two subtitle callbacks run during this call and write through
  // their reference to `out`.
  return r.read(v);
}

}  // namespace

std::expected<RawInfo, std::string> read_raw_info(const json::Value& document) {
  RawInfo info;
  // A fault may leave `info` half filled; it is dropped here, and the caller gets the text alone.
  if (auto s = read_info(document, info); !s) return std::unexpected(s.error().text());
  return info;
}

}  // namespace velmora
