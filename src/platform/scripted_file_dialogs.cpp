/*
 * Funnels the three kinds of dialog into show(), which records the request and takes the oldest
 * queued answer under one lock, so parallel callers never share an answer.
 */
#include "platform/scripted_file_dialogs.h"

namespace velmora {

std::optional<std::filesystem::path> ScriptedFileDialogs::save_file(
    const FileDialogRequest& request) {
  return show(FileDialogKind::save, request);
}

std::optional<std::filesystem::path> ScriptedFileDialogs::open_file(
    const FileDialogRequest& request) {
  return show(FileDialogKind::open, request);
}

std::optional<std::filesystem::path> ScriptedFileDialogs::choose_folder(
    const FileDialogRequest& request) {
  return show(FileDialogKind::folder, request);
}

void ScriptedFileDialogs::answer_next(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::vector<ShownFileDialog> ScriptedFileDialogs::shown() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so dialogs shown later do not alter the caller's list.
  return shown_;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::show(FileDialogKind kind,
                                                               const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  shown_.push_back(ShownFileDialog{kind, request});
  // The request is already recorded at this point, so a dialog that finds no answer still appears
  // in shown().
  if (answers_.empty()) return std::nullopt;
  std::optional<std::filesystem::path> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

}  // namespace velmora
