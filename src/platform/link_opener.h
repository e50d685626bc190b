#pragma once
// Opening an address or a local file in the user's default program for it (the browser for web
// links, the mail program for mailto:, the dialler for tel:, the file manager for a folder, the
// viewer the desktop associates with a file's type). Only the desktop's default handler is ever
// used: there is no way for a caller to name the program. What addresses a caller may open is the
// caller's rule; this layer refuses none. Any thread.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // The errors are one sentence for the user.
  virtual std::expected<void, std::string> open_address(std::string_view address) = 0;
  // `path` is absolute; a folder opens in the file manager.
  virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
};

// Through GIO's default handler for the address's scheme or the file's type.
class DesktopLinkOpener : public LinkOpener {
 public:
  std::expected<void, std::string> open_address(std::string_view address) override;
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override;
};

// "file://..." for an absolute path, with the bytes of the path escaped as a URI needs; the
// error is one sentence.
std::expected<std::string, std::string> file_uri(const std::filesystem::path& path);

}  // namespace velmora
