#pragma once
// ListRequest: the `request` of add_list — chosen entries of a playlist or channel to queue in
// one quality. Read from an object by key or from an array of exactly the seven fields in this
// order; every field is required. Plain data.

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/record_reader.h"

namespace velmora {

struct ListRequest {
  std::string url;                   // the list's link, as the probe reply gave it
  std::vector<std::uint32_t> items;  // entry indexes, in order; repeats count
  std::string quality;               // "best", "audio", "mp3" or a height such as "1080"
  bool folder = false;               // every download into a subfolder named after `title`
  std::string title;                 // the list's title
  bool numbered = false;             // file names begin with the entry's index
  std::string queue;                 // queue id for every download
  friend bool operator==(const ListRequest&, const ListRequest&) = default;
};

json::Status read(const json::Value& v, ListRequest& out);

}  // namespace velmora
