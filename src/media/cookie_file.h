#pragma once
// The browser's cookies handed to yt-dlp as a Netscape cookie file (yt-dlp's --cookies), in the
// temporary folder ($TMPDIR, else /tmp), for the length of one run.
//
// The file is named "velmora-<pid>-<nanoseconds since 1970>.cookies"; two calls of one process
// never share a name, even within one tick of the clock. It is created new, owner-only (0600),
// never through a link and never over an existing file. Lines: the header, then per cookie
// domain, "TRUE"/"FALSE" for a leading dot, path ("/" when empty), secure, whole expiry
// seconds (0 for a session cookie) and name and value, separated by tabs; a cookie with a tab
// or line break in any text column is left out.
//
// CookieFile owns the written file and deletes it when it goes (a failed delete is ignored),
// so the file is gone however the run ends. Any thread.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "core/cookie.h"

namespace velmora {

// The file's content.
std::string cookie_file_text(std::span<const Cookie> cookies);

// $TMPDIR when set and not empty, else /tmp.
std::filesystem::path temporary_folder();

// Writes the file into `folder`; the system's text of the error when it can't.
std::expected<std::filesystem::path, std::string> write_cookie_file(
    std::span<const Cookie> cookies, const std::filesystem::path& folder = temporary_folder());

class CookieFile {
 public:
  CookieFile() = default;
  explicit CookieFile(std::filesystem::path path) : path_(std::move(path)) {}
  CookieFile(CookieFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  CookieFile& operator=(CookieFile&& other) noexcept;
  CookieFile(const CookieFile&) = delete;
  CookieFile& operator=(const CookieFile&) = delete;
  ~CookieFile() { remove(); }

  const std::filesystem::path& path() const { return path_; }

 private:
  void remove();
  std::filesystem::path path_;
};

}  // namespace velmora
