/*
 * Converts the updater's state to and from JSON text, and loads and stores that text as a file in
 * the given folder. Reading falls back to the default state at either stage, the file or the
 * parse, so callers have no error to handle.
 */
#include "ytdlp/ytdlp_update_state.h"

#include <system_error>

#include "core/json/record_reader.h"
#include "core/json/writer.h"
#include "diagnostics/raw_file.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

json::Status read_state(const json::Value& value, YtdlpUpdateState& state) {
  json::RecordReader reader("struct State");
  // The order of these calls is the order of the array form: [5,"2025.10.22"] gives last_check 5
  // and that version as rolled_back.
  reader.optional("lastCheck", state.last_check)
      .optional("rolledBack", state.rolled_back)
      .allow_positional();
  return reader.read(value);
}

}  // namespace

YtdlpUpdateState read_update_state_text(std::string_view text) {
  auto state = json::read_document<YtdlpUpdateState>(
      text, {.duplicates = json::DuplicateKeys::refuse}, read_state);
  return state ? *state : YtdlpUpdateState{};
}

std::string update_state_text(const YtdlpUpdateState& state) {
  json::Writer w;
  w.begin_object().field("lastCheck", state.last_check).field("rolledBack", state.rolled_back);
  return w.end_object().take();
}

YtdlpUpdateState read_update_state(const fs::path& folder) {
  const fs::path file = folder / update_state_file_name;
  auto text = read_whole_file(file.c_str());
  return text ? read_update_state_text(*text) : YtdlpUpdateState{};
}

void write_update_state(const fs::path& folder, const YtdlpUpdateState& state) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path file = folder / update_state_file_name;
  // Kept in the same folder so the rename stays within one file system. The name is fixed, so two
  // writers at once would collide; the updater's state mutex prevents that.
  const fs::path temporary = folder / (std::string(update_state_file_name) + ".tmp");
  (void)replace_file(file.c_str(), temporary.c_str(), update_state_text(state));
}

}  // namespace velmora
