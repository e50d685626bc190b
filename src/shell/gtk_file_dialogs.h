#pragma once
// GtkFileDialogs: the program's file dialogs as the desktop shows them (GtkFileChooserNative,
// which goes through the desktop portal when there is one). A call from a task thread hands the
// dialog to the main thread and waits there for the user's answer; the window stays responsive
// meanwhile. The answer is a local path, or none when the user closed the dialog or chose
// something that is not a local file.
//
// Threads: the dialog calls block, so they are made from task threads only — a call on the main
// thread would wait for itself and answers none at once. close_all() answers every open dialog
// with none; the application calls it once its loop has ended, so no task waits for a dialog
// that can no longer answer.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_dialogs.h"

typedef struct _GtkWindow GtkWindow;

namespace velmora {

class GtkFileDialogs final : public FileDialogs {
 public:
  // `parent`, asked on the main thread, gives the window the dialogs belong to (or nullptr).
  explicit GtkFileDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> choose_folder(const FileDialogRequest& request) override;

  void close_all();

  // One dialog's answer, given once, by the dialog or by close_all.
  class Answer {
   public:
    void give(std::optional<std::filesystem::path> path);
    std::optional<std::filesystem::path> wait();

   private:
    std::mutex mutex_;
    std::condition_variable given_;
    bool done_ = false;
    std::optional<std::filesystem::path> path_;
  };

  enum class Kind : std::uint8_t { save, open, folder };

 private:
  std::optional<std::filesystem::path> show(Kind kind, const FileDialogRequest& request);

  std::function<GtkWindow*()> parent_;
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::shared_ptr<Answer>> open_;
};

}  // namespace velmora
