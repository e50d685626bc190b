#pragma once
// File dialogs that answer from a script, for tests: each dialog shown takes the next answer
// the test queued (a path, or none for a dialog the user closed) and is recorded with its
// request; a dialog with no answer left is closed. Safe to use from any thread.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/file_dialogs.h"

namespace velmora {

enum class FileDialogKind : std::uint8_t { save, open, folder };

struct ShownFileDialog {
  FileDialogKind kind;
  FileDialogRequest request;

  bool operator==(const ShownFileDialog&) const = default;
};

class ScriptedFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> choose_folder(const FileDialogRequest& request) override;

  // Queues the answer of the next dialog, whichever kind it is.
  void answer_next(std::optional<std::filesystem::path> answer);
  std::vector<ShownFileDialog> shown() const;

 private:
  std::optional<std::filesystem::path> show(FileDialogKind kind, const FileDialogRequest& request);

  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<ShownFileDialog> shown_;
};

}  // namespace velmora
