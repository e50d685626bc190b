/*
 * Converts download records to and from JSON, classifies states and trims the log. One table of
 * state names serves both directions, tied to the enum by position alone. Writing goes through the
 * write_json overloads; reading has two entry points for each type, a parsed value and a cursor,
 * which meet in one template so that both accept the same records.
 */
#include "manager/download_info.h"

#include <array>

namespace velmora {
namespace {

// The position is the enum value: "paused" is entry 5 because DownloadState::paused is 5. A state
// added or moved in the enum needs the same change here, or records would be written and read
// under the wrong name.
constexpr std::array<std::string_view, 9> state_names = {
    "queued", "downloading", "merging", "converting", "finishing",
    "paused", "done",        "error",   "cancelled",
};

}  // namespace

// The index is not checked, so the state must be one of the nine enumerators.
std::string_view download_state_name(DownloadState state) {
  return state_names[static_cast<std::size_t>(state)];
}

// The match is exact, case included; an unknown name gives nullopt.
std::optional<DownloadState> download_state_from_name(std::string_view name) {
  for (std::size_t i = 0; i < state_names.size(); ++i) {
    if (state_names[i] == name) return static_cast<DownloadState>(i);
  }
  return std::nullopt;
}

// A range test on the enum order, from downloading (1) to finishing (4). A state placed between
// those two counts as active without any change here, and one placed outside them does not.
bool is_active(DownloadState state) {
  return state >= DownloadState::downloading && state <= DownloadState::finishing;
}

// Not the opposite of is_active: done and cancelled are false in both.
bool is_stopped(DownloadState state) {
  return state == DownloadState::queued || state == DownloadState::paused ||
         state == DownloadState::error;
}

void push_log_line(DownloadInfo& info, std::uint64_t at, std::string text) {
  info.log.push_back(LogLine{at, std::move(text)});
  // The surplus is worked out, not assumed to be one: 101 lines lose the oldest one, while a
  // record read with 150 lines has 151 after the push and loses 51.
  if (info.log.size() > DownloadInfo::max_log_lines) {
    info.log.erase(info.log.begin(),
                   info.log.begin() +
                       static_cast<std::ptrdiff_t>(info.log.size() - DownloadInfo::max_log_lines));
  }
}

void write_json(json::Writer& w, const LogLine& line) {
  w.begin_object().field("at", line.at).field("text", line.text).end_object();
}

// The order of the calls is the order of the keys in the text, so moving a line changes the
// output.
void write_json(json::Writer& w, const DownloadInfo& info) {
  w.begin_object()
      .field("id", info.id)
      .field("title", info.title)
      .field("url", info.url)
      .field("label", info.label)
      .field("ext", info.ext)
      .field("dir", info.dir)
      .field("state", download_state_name(info.state))
      .field("progress", info.progress)
      .field("downloaded", info.downloaded)
      .field("total", info.total)
      .field("speed", info.speed)
      .field("eta", info.eta)
      .field("part", info.part)
      .field("parts", info.parts)
      .field("file", info.file)
      .field("error", info.error)
      .field("warning", info.warning)
      .field("engine", info.engine)
      .key("segments");
  // Segments have a writer of their own, so the key is written first and the value follows here.
  // The null branch is needed because a key must not be left without a value.
  if (info.segments) {
    write_segments(w, *info.segments);
  } else {
    w.null();
  }
  w.field("connections", info.connections)
      .field("createdAt", info.created_at)
      .field("queuePos", info.queue_pos)
      .field("finishedAt", info.finished_at)
      .field("pageUrl", info.page_url)
      .field("log", info.log)
      .field("category", info.category)
      .field("queue", info.queue)
      .field("speedLimitKbps", info.speed_limit_kbps)
      .end_object();
}

std::string write_info_json(const DownloadInfo& info) {
  json::Writer w(json::Layout::compact, 1024);
  write_json(w, info);
  return w.take();
}

namespace {

// The name is looked up in the same table the writer uses, and its index becomes the state. `out`
// is assigned only after a match, so a failed read leaves it unchanged.
template <class Source>
json::Status read_state(Source& source, DownloadState& out) {
  std::size_t index = 0;
  if (auto s = json::read_choice(source, state_names, index); !s) return s;
  out = static_cast<DownloadState>(index);
  return {};
}

}  // namespace

json::Status read(const json::Value& v, DownloadState& out) {
  return read_state(v, out);
}

json::Status read(json::Cursor& cursor, DownloadState& out) {
  return read_state(cursor, out);
}

namespace {

template <class Source>
json::Status read_log_line(Source& source, LogLine& out) {
  json::RecordReader r("struct LogLine");
  r.required("at", out.at).required("text", out.text);
  return r.read(source);
}

// Keys marked optional may be missing without the record being refused. This list and the one in
// write_json have to name the same keys: a key spelled differently here would be skipped as
// unknown, and its value lost on the next read.
template <class Source>
json::Status read_info(Source& source, DownloadInfo& out) {
  json::RecordReader r("struct DownloadInfo");
  r.required("id", out.id)
      .required("title", out.title)
      .required("url", out.url)
      .required("label", out.label)
      .required("ext", out.ext)
      .required("dir", out.dir)
      .required("state", out.state)
      .optional("progress", out.progress)
      .required("downloaded", out.downloaded)
      .optional("total", out.total)
      .optional("speed", out.speed)
      .optional("eta", out.eta)
      .required("part", out.part)
      .required("parts", out.parts)
      .optional("file", out.file)
      .optional("error", out.error)
      .optional("warning", out.warning)
      .required("engine", out.engine)
      .optional("segments", out.segments)
      .optional("connections", out.connections)
      .required("createdAt", out.created_at)
      .optional("queuePos", out.queue_pos)
      .optional("finishedAt", out.finished_at)
      .optional("pageUrl", out.page_url)
      .optional("log", out.log)
      .optional("category", out.category)
      .optional("queue", out.queue)
      .optional("speedLimitKbps", out.speed_limit_kbps);
  return r.read(source);
}

}  // namespace

json::Status read(const json::Value& v, LogLine& out) {
  return read_log_line(v, out);
}

json::Status read(json::Cursor& cursor, LogLine& out) {
  return read_log_line(cursor, out);
}

json::Status read(const json::Value& v, DownloadInfo& out) {
  return read_info(v, out);
}

json::Status read(json::Cursor& cursor, DownloadInfo& out) {
  return read_info(cursor, out);
}

// Takes the whole text as one document. Repeated keys are refused while parsing, before the record
// reader sees the value.
std::expected<DownloadInfo, json::Error> read_download_info(std::string_view text) {
  return json::read_document<DownloadInfo>(
      text, json::ParseOptions{.duplicates = json::DuplicateKeys::refuse},
      [](const json::Value& v, DownloadInfo& out) { return read(v, out); });
}

}  // namespace velmora
