/*
 * Tries the given files in order and returns the first trimmed, non-empty content; a missing file
 * and a blank one count alike, so either lets the next be tried.
 */
#include "platform/machine_id_source.h"

#include <fstream>

#include "core/unicode.h"

namespace velmora {
namespace {

// A machine id is one short line; anything longer is not one.
constexpr std::streamsize machine_id_read_limit = 4096;

std::optional<std::string> read_id_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(machine_id_read_limit, '\0');
  in.read(text.data(), machine_id_read_limit);
  // A file shorter than the limit makes the read fail, yet gcount() still tells what arrived: 33
  // bytes, 32 digits and a newline, are cut to 33 here and trimmed to 32 below.
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string_view id = unicode::trim_white_space(text);
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

}  // namespace

std::vector<std::filesystem::path> default_machine_id_files() {
  return {"/etc/machine-id", "/var/lib/dbus/machine-id"};
}

FileMachineIdSource::FileMachineIdSource(std::vector<std::filesystem::path> files)
    : files_(std::move(files)) {}

std::optional<std::string> FileMachineIdSource::read() const {
  for (const std::filesystem::path& file : files_) {
    if (auto id = read_id_file(file)) return id;
  }
  return std::nullopt;
}

}  // namespace velmora
