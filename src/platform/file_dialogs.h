#pragma once
// The desktop's file dialogs as the program's commands use them: a save-file dialog that
// proposes a name and an open-file dialog, both offering file-type filters, and a folder
// picker that may start in a given folder. A call blocks the
// calling thread until the user answers, so commands call it from a task thread of their own,
// never from the GTK main loop (the GTK implementation hands the dialog to that loop and waits
// for its answer). The answer is an absolute local path, or none when the user closed the
// dialog or chose something that is not a local file. Implementations may be called from any
// number of threads at once.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One entry of a dialog's file-type list: a name shown to the user and the extensions it
// admits, without dots ("json").
struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;

  bool operator==(const FileTypeFilter&) const = default;
};

struct FileDialogRequest {
  std::vector<FileTypeFilter> filters;
  // The name a save dialog proposes; empty for none (and for open dialogs).
  std::string proposed_name;
  // The folder the dialog starts in; none: the dialog's own choice.
  std::optional<std::filesystem::path> start_folder;

  bool operator==(const FileDialogRequest&) const = default;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  virtual std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) = 0;
  // Filters do not apply to folders.
  virtual std::optional<std::filesystem::path> choose_folder(const FileDialogRequest& request) = 0;
};

}  // namespace velmora
