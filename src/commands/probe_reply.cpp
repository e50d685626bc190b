/*
 * Turns a probe result into the JSON text sent to the window. write_probe_reply opens one object
 * and passes a single Writer to the helpers, so the order of the calls is the order of the keys in
 * the reply. write_list takes the element writer as an argument, which lets options, entries and
 * subtitles share one array loop.
 */
#include "commands/probe_reply.h"

#include "core/json/writer.h"

namespace velmora {
namespace {

void write_option(json::Writer& w, const ProbeOption& option) {
  w.begin_object();
  w.field("id", option.id);
  w.field("kind", media_kind_name(option.kind));
  w.field("label", option.label);
  w.field("height", option.height);
  w.field("fps", option.fps);
  w.field("codec", option.codec);
  w.field("ext", option.ext);
  w.field("sizeEstimate", option.size_estimate);
  w.end_object();
}

void write_entry(json::Writer& w, const ProbeEntry& entry) {
  w.begin_object();
  w.field("index", entry.index);
  w.field("url", entry.url);
  w.field("title", entry.title);
  w.field("duration", entry.duration);
  w.field("thumbnail", entry.thumbnail);
  w.end_object();
}

void write_subtitle(json::Writer& w, const SubtitleOption& subtitle) {
  w.begin_object();
  w.field("code", subtitle.code);
  w.field("name", subtitle.name);
  w.field("auto", subtitle.automatic);
  w.end_object();
}

// The key and the brackets are written even for an empty list, so the page finds [] and not a
// missing key. `write` has to emit exactly one JSON value per item.
template <class T, class Write>
void write_list(json::Writer& w, std::string_view key, const std::vector<T>& items, Write write) {
  w.key(key);
  w.begin_array();
  for (const T& item : items)
    write(w, item);
  w.end_array();
}

}  // namespace

std::string write_probe_reply(const ProbeResult& result) {
  json::Writer w;
  w.begin_object();
  w.field("probeId", result.probe_id);
  w.field("url", result.url);
  w.field("title", result.title);
  w.field("duration", result.duration);
  w.field("thumbnail", result.thumbnail);
  w.field("site", result.site);
  write_list(w, "options", result.options, write_option);
  w.field("item", result.item);
  write_list(w, "entries", result.entries, write_entry);
  write_list(w, "subtitles", result.subtitles, write_subtitle);
  w.end_object();
  return w.take();
}

}  // namespace velmora
