/*
 * Keeps a link's text in a block shared by its copies and parses it on demand.
 */
#include "core/link.h"

#include <utility>

namespace velmora {

Link::Link(std::string text) {
  if (text.empty()) return;
  reading_ = std::make_shared<Reading>();
  reading_->text = std::move(text);
}

const std::string& Link::text() const {
  static const std::string empty;
  return reading_ ? reading_->text : empty;
}

const std::optional<Url>& Link::url() const {
  static const std::optional<Url> none;
  if (!reading_) return none;
  Reading& r = *reading_;
  // A text that does not parse also uses up the flag, so it is not tried again.
  std::call_once(r.once, [&r] {
    if (auto parsed = Url::parse(r.text)) r.url = std::move(*parsed);
  });
  return r.url;
}

}  // namespace velmora
