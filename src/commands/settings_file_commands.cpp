/*
 * Exports the settings to a file and imports them again, asking for the file through the dialogs
 * passed in. Both results have two layers: an error when the file can't be read or written, and an
 * empty value when no file was chosen. Import finishes reading before it touches the manager, so a
 * failed read changes nothing. The autostart switch is a parameter, so the caller decides what it
 * acts on.
 */
#include "commands/settings_file_commands.h"

#include "core/unicode.h"
#include "manager/settings_apply.h"
#include "platform/autostart.h"
#include "settings/settings_file.h"

namespace velmora {
namespace {

// A dialog's answer as a file to use: none unless it is a local path.
std::optional<std::filesystem::path> chosen_file(std::optional<std::filesystem::path> answer) {
  if (!answer || !answer->is_absolute()) return std::nullopt;
  return answer;
}

CommandError file_error(std::string message) {
  return command_error(CommandErrorCode::error, std::move(message));
}

}  // namespace

FileTypeFilter settings_file_filter() {
  return FileTypeFilter{std::string(settings_file_type_name),
                        {std::string(settings_file_extension)}};
}

std::expected<std::optional<std::string>, CommandError> export_settings(const Manager& manager,
                                                                        FileDialogs& dialogs) {
  const auto file = chosen_file(dialogs.save_file(
      FileDialogRequest{{settings_file_filter()}, std::string(settings_file_name), std::nullopt}));
  if (!file) return std::nullopt;
  // Nothing in the manager changes here; a failed write only turns its message into a
  // CommandError.
  if (auto written = write_settings_file(*file, manager.snapshot_settings()); !written) {
    return std::unexpected(file_error(std::move(written.error())));
  }
  return unicode::decode_utf8_lossy(file->native());
}

std::expected<std::optional<Settings>, CommandError> import_settings(
    const std::shared_ptr<Manager>& manager, FileDialogs& dialogs,
    const StartWithWindowsSwitch& start_with_windows) {
  const auto file =
      chosen_file(dialogs.open_file(FileDialogRequest{{settings_file_filter()}, {}, std::nullopt}));
  if (!file) return std::nullopt;
  auto read = read_settings_file(*file);
  if (!read) return std::unexpected(file_error(std::move(read.error())));

  // Has to be read before apply_settings replaces the value it is compared with.
  const bool started_with_session = manager->snapshot_settings().start_with_windows;
  Settings applied = apply_settings(manager, std::move(*read));
  // Compares with the record as applied. An import that leaves the flag as it was, on before and
  // on after, does not call the switch.
  if (applied.start_with_windows != started_with_session) {
    start_with_windows(applied.start_with_windows);
  }
  return applied;
}

std::expected<std::optional<Settings>, CommandError> import_settings(
    const std::shared_ptr<Manager>& manager, FileDialogs& dialogs) {
  return import_settings(manager, dialogs, set_start_with_windows);
}

}  // namespace velmora
