#pragma once
// A link as it was given, read once as a Url. The text is what records keep, show and log,
// byte for byte; the Url is what requests are built from, so nothing down the line splits the
// text again. A text that is no address still makes a Link (a stored row or a typed link
// keeps it), with no Url: what would send it fails then, as it always did. Plain value; any
// thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/url.h"

namespace velmora {

class Link {
 public:
  Link() : Link(std::string()) {}
  // Implicit: a link is its text, and reading it never fails.
  Link(std::string text);
  Link(std::string_view text) : Link(std::string(text)) {}
  Link(const char* text) : Link(std::string(text)) {}

  const std::string& text() const { return text_; }
  // None when the text is not an absolute URL with a host.
  const std::optional<Url>& url() const { return url_; }

  friend bool operator==(const Link& a, const Link& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
  std::optional<Url> url_;
};

}  // namespace velmora
