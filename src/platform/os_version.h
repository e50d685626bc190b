#pragma once
// The facts the program's version text is made of: the distribution's PRETTY_NAME from
// os-release and the running kernel's release. A source is injected where the text is built,
// so tests give their own facts. Reading touches only the files named and uname(); any thread.

#include <string>
#include <string_view>

namespace velmora {

struct OsVersionFacts {
  std::string pretty_name;     // "Debian GNU/Linux 12 (bookworm)"
  std::string kernel_release;  // "6.1.0-18-amd64"
};

class OsVersionSource {
 public:
  virtual ~OsVersionSource() = default;
  // Empty texts for facts that cannot be read.
  virtual OsVersionFacts read() const = 0;
};

// Reads /etc/os-release (else /usr/lib/os-release) and uname().
class SystemOsVersionSource final : public OsVersionSource {
 public:
  OsVersionFacts read() const override;
};

// PRETTY_NAME of an os-release text, unquoted as os-release(5) describes (double or single
// quotes, backslash escapes inside double quotes); "Linux", the documented default, when the
// text has none.
std::string parse_os_release_pretty_name(std::string_view text);

}  // namespace velmora
