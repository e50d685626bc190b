#pragma once
// Showing a file selected in its folder, in the desktop's file manager: the call
// org.freedesktop.FileManager1.ShowItems on the session bus, which the common file managers
// answer. Without such a file manager the folder itself opens with the default handler, so the
// user still lands next to the file; when that fails too, the error is the folder opener's (one
// sentence naming the folder, with the system's reason). Any thread; a call waits for the bus (a
// few seconds at most).

#include <expected>
#include <filesystem>
#include <string>

#include "platform/link_opener.h"

namespace velmora {

class ItemRevealer {
 public:
  virtual ~ItemRevealer() = default;
  // `file` is absolute. The error is one sentence for the user.
  virtual std::expected<void, std::string> show_item(const std::filesystem::path& file) = 0;
};

class FileManagerRevealer : public ItemRevealer {
 public:
  // `folder_opener` opens the folder when no file manager answers; it must outlive this.
  explicit FileManagerRevealer(LinkOpener& folder_opener) : folder_opener_(folder_opener) {}
  std::expected<void, std::string> show_item(const std::filesystem::path& file) override;

 private:
  LinkOpener& folder_opener_;
};

}  // namespace velmora
