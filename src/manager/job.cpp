/*
 * Turns a Job and its parts into JSON text and back. Each reader is a template over its source, so
 * the Value and Cursor overloads share one list of keys and can't drift apart. Writing starts in
 * write_job, which checks the paths and then picks the writer for the variant held; reading finds
 * the `type` tag first and lets it choose the reader. Enum values and variant indexes become text
 * through the two name tables, so the order of those tables is part of the stored format.
 */
#include "manager/job.h"

#include <array>

#include "core/unicode.h"

namespace velmora {
namespace {

// Indexed by the value of MediaKind and read back the same way: audio is 1 and gives "audio". A
// new kind needs its name at the same position.
constexpr std::array<std::string_view, 3> media_kind_names = {"video", "audio", "file"};
// In the order of the alternatives of Job: index 0 is FileJob, "file". read_any_job relies on the
// same order when it tests for 0.
constexpr std::array<std::string_view, 2> job_type_names = {"file", "media"};

template <class Source>
json::Status read_file_job(Source& source, FileJob& out) {
  json::RecordReader r("struct File");
  r.required("dir", out.dir).required("file_name", out.file_name).required("engine", out.engine);
  return r.read(source);
}

template <class Source>
json::Status read_media_job(Source& source, MediaJob& out) {
  // The keys match those of write_media_job; a field added to only one of the two would not
  // survive being stored and read again.
  json::RecordReader r("struct MediaJob");
  r.required("url", out.url)
      .optional("item", out.item)
      .required("kind", out.kind)
      .required("label", out.label)
      .required("ext", out.ext)
      .required("selector", out.selector)
      .required("part_sizes", out.part_sizes)
      .required("mp3_bitrate", out.mp3_bitrate)
      .required("dir", out.dir)
      .optional("temp_files", out.temp_files)
      .optional("referer", out.referer)
      .optional("name_template", out.name_template)
      .optional("subtitles", out.subtitles)
      .optional("section", out.section)
      .optional("number", out.number)
      .optional("work_dir", out.work_dir);
  return r.read(source);
}

template <class Source>
json::Status read_subtitles(Source& source, Subtitles& out) {
  json::RecordReader r("struct Subtitles");
  r.required("langs", out.langs).required("embed", out.embed);
  return r.read(source);
}

template <class Source>
json::Status read_section(Source& source, Section& out) {
  json::RecordReader r("struct Section");
  r.required("start", out.start).required("end", out.end).optional("exact", out.exact);
  return r.read(source);
}

template <class Source>
json::Status read_any_job(Source& source, Job& out) {
  // The tag comes before the fields because it decides which reader is then given the same source.
  auto type = json::read_tag(source, "type", job_type_names, "internally tagged enum Job");
  if (!type) return std::unexpected(type.error());
  if (*type == 0) {
    // Each variant is read into a local and moved over only when complete, so a failed read leaves
    // `out` as it was.
    FileJob file;
    if (auto s = read_file_job(source, file); !s) return s;
    out = std::move(file);
  } else {
    MediaJob media;
    if (auto s = read_media_job(source, media); !s) return s;
    out = std::move(media);
  }
  return {};
}

// The `type` text written here and in write_media_job has to equal the entry in job_type_names, or
// read_any_job would not find the variant again.
void write_file_job(json::Writer& w, const FileJob& job) {
  w.begin_object()
      .field("type", "file")
      .field("dir", job.dir)
      .field("file_name", job.file_name)
      .field("engine", job.engine)
      .end_object();
}

void write_media_job(json::Writer& w, const MediaJob& job) {
  // The chain stops after the key because write_media_kind supplies the value; nothing else may be
  // written between the two.
  w.begin_object().field("type", "media").field("url", job.url).field("item", job.item).key("kind");
  write_media_kind(w, job.kind);
  w.field("label", job.label)
      .field("ext", job.ext)
      .field("selector", job.selector)
      .field("part_sizes", job.part_sizes)
      .field("mp3_bitrate", job.mp3_bitrate)
      .field("dir", job.dir)
      .field("temp_files", job.temp_files)
      .field("referer", job.referer)
      .field("name_template", job.name_template)
      .field("subtitles", job.subtitles)
      .field("section", job.section)
      .field("number", job.number)
      .field("work_dir", job.work_dir)
      .end_object();
}

bool is_unicode(const std::filesystem::path& p) {
  return unicode::is_valid_utf8(p.native());
}

// Paths are stored as text: one that is not valid UTF-8 cannot be stored.
bool has_only_unicode_paths(const Job& job) {
  if (const auto* file = std::get_if<FileJob>(&job)) {
    return is_unicode(file->dir) && is_unicode(file->engine.part_path);
  }
  const auto& media = std::get<MediaJob>(job);
  // An unset work_dir is no obstacle, while a single bad entry in temp_files is enough to refuse
  // the whole job.
  if (!is_unicode(media.dir) || (media.work_dir && !is_unicode(*media.work_dir))) return false;
  for (const auto& p : media.temp_files) {
    if (!is_unicode(p)) return false;
  }
  return true;
}

}  // namespace

json::Status read(const json::Value& v, Subtitles& out) {
  return read_subtitles(v, out);
}

json::Status read(json::Cursor& cursor, Subtitles& out) {
  return read_subtitles(cursor, out);
}

void write_json(json::Writer& w, const Subtitles& s) {
  w.begin_object().field("langs", s.langs).field("embed", s.embed).end_object();
}

json::Status read(const json::Value& v, Section& out) {
  return read_section(v, out);
}

json::Status read(json::Cursor& cursor, Section& out) {
  return read_section(cursor, out);
}

void write_json(json::Writer& w, const Section& s) {
  w.begin_object().field("start", s.start).field("end", s.end).field("exact", s.exact).end_object();
}

std::string_view media_kind_name(MediaKind kind) {
  // There is no range check, so `kind` has to be one of the declared enumerators.
  return media_kind_names[static_cast<std::size_t>(kind)];
}

void write_media_kind(json::Writer& w, MediaKind kind) {
  w.value(media_kind_name(kind));
}

namespace {

template <class Source>
json::Status read_media_kind(Source& source, MediaKind& out) {
  std::size_t index = 0;
  if (auto s = json::read_choice(source, media_kind_names, index); !s) return s;
  // The position of the matched name is the enum value: "file" is found at 2, which is
  // MediaKind::file.
  out = static_cast<MediaKind>(index);
  return {};
}

}  // namespace

json::Status read(const json::Value& v, MediaKind& out) {
  return read_media_kind(v, out);
}

json::Status read(json::Cursor& cursor, MediaKind& out) {
  return read_media_kind(cursor, out);
}

std::string_view job_type_name(const Job& job) {
  return job_type_names[job.index()];
}

std::expected<std::string, json::Error> write_job(const Job& job) {
  // Checked before the writer exists, so a refused job gives an error and no partial text.
  if (!has_only_unicode_paths(job)) {
    return std::unexpected(json::Error{"a path of the job is not valid UTF-8"});
  }
  json::Writer w(json::Layout::compact, 512);
  if (const auto* file = std::get_if<FileJob>(&job)) {
    write_file_job(w, *file);
  } else {
    write_media_job(w, std::get<MediaJob>(job));
  }
  return w.take();
}

json::Status read(const json::Value& v, Job& out) {
  return read_any_job(v, out);
}

json::Status read(json::Cursor& cursor, Job& out) {
  return read_any_job(cursor, out);
}

std::expected<Job, json::Error> read_job(std::string_view text) {
  // A repeated key is an error instead of one value silently winning, as with two `type` tags in
  // one object. This is set for read_job alone; the read overloads take whatever their caller has
  // parsed.
  return json::read_document<Job>(text,
                                  json::ParseOptions{.duplicates = json::DuplicateKeys::refuse},
                                  [](const json::Value& v, Job& out) { return read(v, out); });
}

}  // namespace velmora
