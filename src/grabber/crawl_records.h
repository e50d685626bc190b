#pragma once
// What a site crawl hands back: each found file, the crawl's result (the reply of a scan) and
// the progress it reports after every batch of pages, with their JSON forms (compact, keys in
// the fixed order below). Plain values; a const record may be read from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/writer.h"

namespace velmora {

// The name of the window event that carries a GrabberProgress.
inline constexpr std::string_view grabber_progress_event = "grabber-progress";

// {"url","name","ext","page"}.
struct FoundFile {
  std::string url;   // resolved, without fragment
  std::string name;  // last path segment, percent-decoded; may be empty
  std::string ext;   // the wanted extension it matched, lower case
  std::string page;  // the page it was first found on, as reached after redirects

  friend bool operator==(const FoundFile&, const FoundFile&) = default;
};

// {"pages","files","stopped"}.
struct GrabberResult {
  std::uint64_t pages = 0;  // pages requested, failed ones included
  std::vector<FoundFile> files;
  bool stopped = false;  // ended before its queue ran empty

  friend bool operator==(const GrabberResult&, const GrabberResult&) = default;
};

// {"pages","files","done"}; `files` is the number found so far.
struct GrabberProgress {
  std::uint64_t pages = 0;
  std::uint64_t files = 0;
  bool done = false;

  friend bool operator==(const GrabberProgress&, const GrabberProgress&) = default;
};

void write_json(json::Writer& w, const FoundFile& file);
void write_json(json::Writer& w, const GrabberResult& result);
void write_json(json::Writer& w, const GrabberProgress& progress);

}  // namespace velmora
