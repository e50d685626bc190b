#include "manager/link_context.h"

namespace velmora {

void ContextMap::remember(std::string key, LinkContext context) {
  auto map = map_.lock();
  if (map->size() > threshold_) map->clear();
  map->insert_or_assign(std::move(key), std::move(context));
}

std::optional<LinkContext> ContextMap::find(std::string_view key) const {
  auto map = map_.lock();
  auto it = map->find(key);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

std::size_t ContextMap::size() const {
  return map_.lock()->size();
}

}  // namespace velmora
