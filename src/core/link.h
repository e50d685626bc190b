#pragma once
// A link as it was given, read as a Url once, when first asked. The text is what records keep,
// show and log, byte for byte; the Url is what requests are built from, so nothing down the line
// splits the text again. A text that is no address still makes a Link (a stored row or a typed
// link keeps it), with no Url: what would send it fails then, as it always did. Reading waits
// for the first request, so loading thousands of stored rows parses none of them. Plain value;
// copies share the text and its reading; any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/url.h"

namespace velmora {

class Link {
 public:
  Link() = default;
  // Implicit: a link is its text, and reading it never fails.
  Link(std::string text);
  Link(std::string_view text) : Link(std::string(text)) {}
  Link(const char* text) : Link(std::string(text)) {}

  const std::string& text() const;
  // None when the text is not an absolute URL with a host.
  const std::optional<Url>& url() const;

  friend bool operator==(const Link& a, const Link& b) { return a.text() == b.text(); }

 private:
  struct Reading {
    std::string text;
    std::once_flag once;
    std::optional<Url> url;
  };
  // Null for the empty link.
  std::shared_ptr<Reading> reading_;
};

}  // namespace velmora
