#pragma once
// LinkContext: what the browser extension sent with a link, the page it came
// from and that page's cookies. The add turns the page into the download's
// `pageUrl` and Referer and keeps the cookies for its requests.
//
// ContextMap: a small map of contexts behind its own lock, emptied whole
// before an insert once it holds more than its threshold, so it never holds
// more than threshold + 1. The Manager keeps one by link (threshold 20) for
// links handed to the window before their probe, and one by probe id
// (threshold 40) for the add that follows a probe. Look-ups copy the context
// out; the lock is held only for the insert or the copy, never with another
// map's lock. Safe for any number of threads.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cookie.h"
#include "manager/guarded.h"

namespace velmora {

struct LinkContext {
  std::optional<std::string> page_url;
  std::vector<Cookie> cookies;

  // No page and no cookies.
  bool empty() const { return !page_url && cookies.empty(); }
  friend bool operator==(const LinkContext&, const LinkContext&) = default;
};

class ContextMap {
 public:
  ContextMap(LockRank rank, std::size_t threshold) : threshold_(threshold), map_(rank) {}

  // Empties the map when it holds more than the threshold, then keeps the
  // pair, replacing an earlier context of the same key.
  void remember(std::string key, LinkContext context);

  // A copy of the context kept under exactly `key`; the entry stays.
  std::optional<LinkContext> find(std::string_view key) const;

  std::size_t size() const;

 private:
  // Transparent hashing, so that look-ups by string_view build no string.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, LinkContext, Hash, std::equal_to<>>;

  const std::size_t threshold_;
  Guarded<Map> map_;
};

}  // namespace velmora
