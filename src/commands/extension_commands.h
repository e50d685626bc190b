#pragma once
// The browser-extension commands, for the dialog that helps the user install the extension:
// from the browsers' add-on stores when store links are known, otherwise by loading the unpacked
// extension, installed beside the program, on the extensions page of Microsoft Edge or Google
// Chrome (Chromium stands in for Chrome).
//
//   extension_info         what there is: the extension's folder, whether an extension ever
//                          connected, the browsers found, the store links (never an error)
//   open_extensions_page   starts the browser named by `browser` on its extensions page
//   open_extension_folder  shows the extension's folder selected in the file manager
//
// The browsers are looked for below InstallPlaces::system_root, the extension and store.json in
// the program's resource folder (command_host.h). A started browser runs on by itself. Nothing
// here logs or writes to the store. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "commands/command_host.h"

namespace velmora {

inline constexpr std::string_view browser_not_installed_text = "That browser isn't installed.";
inline constexpr std::string_view browser_start_failed_text = "Couldn't open the browser: ";
inline constexpr std::string_view no_extension_text = "The extension isn't included in this build.";

// The add-on store links of store.json, each one kept only when it begins with "https://".
struct StoreLinks {
  std::string chrome;
  std::string edge;
  std::string firefox;
  friend bool operator==(const StoreLinks&, const StoreLinks&) = default;
};

// The links of store.json's text: an object with any of the keys `chrome`, `edge` and `firefox`
// (other keys ignored), or an array of at most three texts in that order; a missing one is empty.
// Anything else (a value that is not a text, a key given twice, a fourth element, text after
// the value) gives three empty links.
StoreLinks read_store_links(std::string_view text);

// The browser's program below `root`: for "edge" Microsoft Edge, for "chrome" Google Chrome and
// then Chromium, each where its Linux packages install it; none for any other key (letter case
// counts) or when no candidate is an existing file.
std::optional<std::filesystem::path> find_browser_exe(std::string_view browser,
                                                      const std::filesystem::path& root);

// The `extension` folder of the resource folder, made canonical, when it holds a manifest.json
// file; none otherwise.
std::optional<std::string> find_extension_dir(const InstallPlaces& places);

void extension_info(CommandHost& host, CommandCall& call);
void open_extensions_page(CommandHost& host, CommandCall& call);
void open_extension_folder(CommandHost& host, CommandCall& call);

}  // namespace velmora
