#include "media/cookie_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/system_message.h"
#include "diagnostics/raw_file.h"

namespace velmora {
namespace {

bool fits_the_line(const Cookie& cookie) {
  auto clean = [](const std::string& text) {
    return text.find_first_of("\t\n\r") == std::string::npos;
  };
  return clean(cookie.name) && clean(cookie.value) && clean(cookie.domain) && clean(cookie.path);
}

std::uint64_t expiry_seconds(const std::optional<double>& expires) {
  if (!expires || std::isnan(*expires) || *expires < 0) return 0;
  if (*expires >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(*expires);
}

// Nanoseconds since 1970, made unique within the process: a call in the same tick as the one
// before gets the next number.
std::uint64_t unique_stamp() {
  static std::atomic<std::uint64_t> last{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::uint64_t clock =
      now.count() < 0 ? 0
                      : static_cast<std::uint64_t>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  std::uint64_t previous = last.load();
  std::uint64_t stamp;
  do {
    stamp = std::max(clock, previous + 1);
  } while (!last.compare_exchange_weak(previous, stamp));
  return stamp;
}

}  // namespace

std::filesystem::path temporary_folder() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

std::string cookie_file_text(std::span<const Cookie> cookies) {
  std::string text = "# Netscape HTTP Cookie File\n";
  for (const Cookie& cookie : cookies) {
    if (!fits_the_line(cookie)) continue;
    fmt::format_to(std::back_inserter(text), "{}\t{}\t{}\t{}\t{}\t{}\t{}\n", cookie.domain,
                   cookie.domain.starts_with('.') ? "TRUE" : "FALSE",
                   cookie.path.empty() ? "/" : cookie.path, cookie.secure ? "TRUE" : "FALSE",
                   expiry_seconds(cookie.expires), cookie.name, cookie.value);
  }
  return text;
}

std::expected<std::filesystem::path, std::string> write_cookie_file(
    std::span<const Cookie> cookies, const std::filesystem::path& folder) {
  const std::filesystem::path path =
      folder / fmt::format("velmora-{}-{}.cookies", ::getpid(), unique_stamp());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(system_message(errno));
  const bool written = write_all(fd, cookie_file_text(cookies));
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const int error = written ? errno : write_error;
    ::unlink(path.c_str());
    return std::unexpected(system_message(error));
  }
  return path;
}

CookieFile& CookieFile::operator=(CookieFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void CookieFile::remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  path_.clear();
}

}  // namespace velmora
