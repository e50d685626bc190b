#pragma once
// Opening an address in the user's default program for it (the browser for web links, the mail
// program for mailto:, the dialler for tel:). Only the desktop's default handler is ever used: a
// caller cannot name the program. What addresses a caller may open is the caller's rule; this
// layer refuses none. Any thread.

#include <expected>
#include <string>
#include <string_view>

namespace velmora {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // The error is one sentence for the user.
  virtual std::expected<void, std::string> open_address(std::string_view address) = 0;
};

// Through GIO's default handler for the address's scheme.
class DesktopLinkOpener : public LinkOpener {
 public:
  std::expected<void, std::string> open_address(std::string_view address) override;
};

}  // namespace velmora
