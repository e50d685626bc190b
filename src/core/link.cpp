#include "core/link.h"

#include <utility>

namespace velmora {

Link::Link(std::string text) : text_(std::move(text)) {
  if (auto parsed = Url::parse(text_)) url_ = std::move(*parsed);
}

}  // namespace velmora
