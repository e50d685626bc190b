/*
 * Looks on the disk afresh in each call for browsers, the unpacked extension and the store links,
 * and keeps nothing between calls. extension_info gathers all three into one reply, and what isn't
 * found is simply left empty there. The two open commands use the same lookups but turn an empty
 * result into a CommandError. Store links go through read_store_links, which parses the text,
 * checks its shape and then drops single links that fail the prefix test.
 */
#include "commands/extension_commands.h"

#include <array>
#include <span>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/manager_state.h"
#include "core/file_checks.h"
#include "core/json/parser.h"
#include "core/json/writer.h"
#include "core/process.h"
#include "core/text_file.h"
#include "core/unicode.h"

namespace velmora {
namespace {

// store.json holds three short links; a bigger file is not one.
constexpr std::size_t store_file_limit = 64 * 1024;

// Where the Linux packages put each browser's program, below the system's root, in the order
// they are tried.
constexpr std::array<std::string_view, 3> edge_programs = {
    "usr/bin/microsoft-edge-stable",
    "usr/bin/microsoft-edge",
    "opt/microsoft/msedge/microsoft-edge",
};
constexpr std::array<std::string_view, 6> chrome_programs = {
    "usr/bin/google-chrome-stable",
    "usr/bin/google-chrome",
    "opt/google/chrome/google-chrome",
    // Chromium opens the same extensions page and loads the same unpacked extension.
    "usr/bin/chromium",
    "usr/bin/chromium-browser",
    "snap/bin/chromium",
};

// The link fields in file order: chrome, edge, firefox.
std::array<std::string*, 3> link_fields(StoreLinks& links) {
  // The pointers aim into the caller's `links` and hold only while it lives. Their order has to
  // match `keys` in read_store_object, and it gives the array positions their meaning in
  // read_store_array.
  return {&links.chrome, &links.edge, &links.firefox};
}

std::optional<StoreLinks> read_store_object(const json::Object& members) {
  constexpr std::array<std::string_view, 3> keys = {"chrome", "edge", "firefox"};
  StoreLinks links;
  std::array<bool, 3> seen{};
  for (const json::Member& member : members) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (member.key != keys[i]) continue;
      // A known key that repeats or holds something other than a text spoils the whole file, not
      // just that link. With "edge" given twice, the second one finds seen[1] true and the
      // function returns none.
      if (seen[i] || !member.value.is_string()) return std::nullopt;
      seen[i] = true;
      *link_fields(links)[i] = member.value.as_string();
    }
  }
  return links;
}

std::optional<StoreLinks> read_store_array(const json::Array& items) {
  StoreLinks links;
  const auto fields = link_fields(links);
  // Checked before the loop because `fields` has three places. Two texts fill chrome and edge and
  // leave firefox empty.
  if (items.size() > fields.size()) return std::nullopt;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_string()) return std::nullopt;
    *fields[i] = items[i].as_string();
  }
  return links;
}

StoreLinks read_store_file(const InstallPlaces& places) {
  if (!places.resources) return {};
  auto text = read_text_file(*places.resources / "store.json", store_file_limit);
  return text ? read_store_links(*text) : StoreLinks{};
}

std::vector<std::string_view> browsers_found(const std::filesystem::path& root) {
  std::vector<std::string_view> found;
  for (std::string_view browser : {"edge", "chrome"}) {
    if (find_browser_exe(browser, root)) found.push_back(browser);
  }
  return found;
}

// The unpacked extension's folder, canonical when it can be made so.
std::optional<std::filesystem::path> extension_folder(const InstallPlaces& places) {
  if (!places.resources) return std::nullopt;
  const std::filesystem::path folder = *places.resources / "extension";
  if (!names_a_file(folder / "manifest.json")) return std::nullopt;
  std::error_code error;
  // Failing to resolve the path isn't fatal; the folder is then used as it was put together.
  std::filesystem::path resolved = std::filesystem::canonical(folder, error);
  return error ? folder : resolved;
}

void write_store_links(json::Writer& w, const StoreLinks& links) {
  w.begin_object();
  w.field("chrome", links.chrome);
  w.field("edge", links.edge);
  w.field("firefox", links.firefox);
  w.end_object();
}

}  // namespace

StoreLinks read_store_links(std::string_view text) {
  json::ParseOptions options;
  // Repeated keys must survive parsing, or read_store_object could not see that a key was given
  // twice.
  options.duplicates = json::DuplicateKeys::keep_all;
  auto value = json::parse(text, options);
  std::optional<StoreLinks> links;
  if (value && value->is_object()) links = read_store_object(value->as_object());
  if (value && value->is_array()) links = read_store_array(value->as_array());
  if (!links) return {};
  for (std::string* link : link_fields(*links)) {
    if (!link->starts_with("https://")) link->clear();
  }
  return *links;
}

std::optional<std::filesystem::path> find_browser_exe(std::string_view browser,
                                                      const std::filesystem::path& root) {
  // Stays empty for an unknown browser, so the loop doesn't run and the answer is none.
  std::span<const std::string_view> candidates;
  if (browser == "edge") candidates = edge_programs;
  if (browser == "chrome") candidates = chrome_programs;
  for (std::string_view candidate : candidates) {
    // The candidates must stay relative: with a leading slash, `/` would drop `root` and use the
    // candidate alone.
    std::filesystem::path program = root / candidate;
    if (names_a_file(program)) return program;
  }
  return std::nullopt;
}

std::optional<std::string> find_extension_dir(const InstallPlaces& places) {
  auto folder = extension_folder(places);
  if (!folder) return std::nullopt;
  // Linux paths are bytes that need not be UTF-8, so this text may differ from the real path. It
  // goes into the reply; open_extension_folder works from the path itself.
  return unicode::decode_utf8_lossy(folder->native());
}

void extension_info(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  if (!manager) return;
  const InstallPlaces& places = host.install_places();
  json::Writer w;
  w.begin_object();
  w.field("folder", find_extension_dir(places));
  w.field("connected", manager->extension_seen());
  w.key("browsers").begin_array();
  for (std::string_view browser : browsers_found(places.system_root))
    w.value(browser);
  w.end_array();
  w.key("stores");
  write_store_links(w, read_store_file(places));
  w.end_object();
  call.reply.resolve(w.take());
}

void open_extensions_page(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  std::string browser;
  if (!args.arg("browser", browser)) return;
  auto program = find_browser_exe(browser, host.install_places().system_root);
  if (!program) {
    write_command_error(call.reply, command_error(CommandErrorCode::error,
                                                  std::string(browser_not_installed_text)));
    return;
  }
  // Only "edge" and "chrome" get this far, since other names found no program above. Chromium,
  // found under "chrome", gets the chrome address.
  const std::vector<std::string> page = {browser == "edge" ? "edge://extensions/"
                                                           : "chrome://extensions/"};
  if (auto started = launch_detached(*program, page); !started) {
    write_command_error(
        call.reply, command_error(CommandErrorCode::error, std::string(browser_start_failed_text) +
                                                               started.error().message()));
    return;
  }
  // Null says that the browser was started, not that its page came up.
  call.reply.resolve("null");
}

void open_extension_folder(CommandHost& host, CommandCall& call) {
  auto folder = extension_folder(host.install_places());
  if (!folder) {
    write_command_error(call.reply,
                        command_error(CommandErrorCode::error, std::string(no_extension_text)));
    return;
  }
  if (auto shown = host.revealer().show_item(*folder); !shown) {
    write_command_error(call.reply, command_error(CommandErrorCode::error, shown.error()));
    return;
  }
  call.reply.resolve("null");
}

}  // namespace velmora
