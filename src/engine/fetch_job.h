#pragma once
// FetchJob: the engine's own record of one HTTP download, kept inside the
// download's Job and saved with it, so that a later start resumes from the
// stored segments. Its JSON form uses snake_case keys in a fixed order, every
// key always written; `validator` is null or an object with exactly one key,
// `ETag` or `LastModified`. Rows written before `owns_part_file` existed read
// it as true exactly when they hold a plan: those versions made the part file
// in the same run that made the plan. Plain data.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/record_reader.h"
#include "core/json/writer.h"
#include "core/link.h"
#include "engine/segment.h"
#include "net/header_list.h"
#include "net/validator.h"

namespace velmora {

struct FetchJob {
  Link url;
  // Extra request headers sent with every request of this job, in order;
  // cookies and logins are added per request, never stored here.
  HeaderList headers;
  std::filesystem::path part_path;  // the target path followed by ".vlpart"
  // This download made the file at `part_path`; until then whatever has that
  // name belongs to someone else and is never opened, emptied or deleted.
  bool owns_part_file = false;
  std::optional<std::uint64_t> total;
  bool ranges = false;  // the server honours byte ranges
  std::optional<Validator> validator;
  std::vector<Segment> segments;  // empty until the first run plans them
  std::uint64_t connections = 0;
  friend bool operator==(const FetchJob&, const FetchJob&) = default;
};

json::Status read(const json::Value& v, FetchJob& out);
json::Status read(json::Cursor& cursor, FetchJob& out);
void write_json(json::Writer& w, const FetchJob& job);

// Headers are stored as an array of [name, value] pairs of strings.
json::Status read(const json::Value& v, HeaderList& out);
json::Status read(const json::Value& v, Validator& out);
void write_validator(json::Writer& w, const Validator& validator);

}  // namespace velmora
