/*
 * Supplies the names of the setting choices and the values a fresh Settings record starts with.
 * The member initialisers of Settings call make_default_categories() and make_default_queues(), so
 * plain default construction already yields the full default record. For that reason neither
 * function may construct a Settings itself, or the construction would never end.
 */
#include "settings/settings.h"

namespace velmora {

std::string_view double_click_action_name(DoubleClickAction action) {
  // The enum value is the index and is not range-checked, so enumerators and names must keep the
  // same order and count; the two functions below depend on this too.
  return double_click_action_names[static_cast<std::size_t>(action)];
}

std::string_view proxy_mode_name(ProxyMode mode) {
  return proxy_mode_names[static_cast<std::size_t>(mode)];
}

std::string_view when_done_action_name(WhenDoneAction action) {
  return when_done_action_names[static_cast<std::size_t>(action)];
}

Category make_category(std::string_view id, std::string_view name, std::string_view extensions) {
  Category category{std::string(id), std::string(name), {}, std::nullopt};
  while (!extensions.empty()) {
    std::size_t blank = extensions.find(' ');
    std::string_view word = extensions.substr(0, blank);
    if (!word.empty()) category.extensions.emplace_back(word);
    // Needed to stop after the last word: npos + 1 wraps to 0, so remove_prefix would remove
    // nothing and the loop would never end.
    if (blank == std::string_view::npos) break;
    extensions.remove_prefix(blank + 1);
  }
  return category;
}

std::vector<Category> make_default_categories() {
  return {
      make_category("video", "Video", "mp4 mkv webm avi mov wmv flv m4v 3gp mpg mpeg ts m2ts ogv"),
      make_category("music", "Music", "mp3 m4a aac wav flac ogg oga opus wma aiff"),
      make_category("documents", "Documents",
                    "pdf epub doc docx xls xlsx ppt pptx txt rtf odt ods odp csv"),
      make_category("programs", "Programs", "exe msi msix msixbundle appx apk dmg"),
      make_category("compressed", "Compressed", "zip rar 7z tar gz tgz bz2 xz zst iso img cab"),
      make_category("other", "Other", ""),
  };
}

std::vector<Queue> make_default_queues() {
  return {Queue{std::string(main_queue_id), "Main queue", Schedule{}, WhenDoneAction::nothing}};
}

Settings make_default_settings() {
  return Settings{};
}

Settings clone_settings(const Settings& settings) {
  return settings;
}

}  // namespace velmora
