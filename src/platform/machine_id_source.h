#pragma once
// Where the computer's own identifier comes from: the systemd machine id (/etc/machine-id, or
// the D-Bus copy /var/lib/dbus/machine-id on systems without systemd). The raw id is private to
// the computer: callers derive what they send from it and never send or log it as it stands.
// A source is injected where the identifier is derived, so tests give their own files.
// Reading touches only the files named; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class MachineIdSource {
 public:
  virtual ~MachineIdSource() = default;
  // The raw id; none when it cannot be read.
  virtual std::optional<std::string> read() const = 0;
};

// /etc/machine-id, then /var/lib/dbus/machine-id.
std::vector<std::filesystem::path> default_machine_id_files();

// The content of the first file that can be read and holds more than white space, trimmed.
class FileMachineIdSource final : public MachineIdSource {
 public:
  explicit FileMachineIdSource(
      std::vector<std::filesystem::path> files = default_machine_id_files());
  std::optional<std::string> read() const override;

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace velmora
