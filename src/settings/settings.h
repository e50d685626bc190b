#pragma once
// The user's whole configuration as one value record: 22 members, their
// sub-records and choices, the built-in categories and queue, and the default
// record the program starts from when no stored one can be read. A
// default-constructed record (and each sub-record) holds exactly what the
// readers give for absent keys. Records own all their texts and lists, so a
// copy shares nothing; they are plain data, safe to read from many threads
// while nobody changes them. Cleaning and clamping live with the apply step.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/catch_rules.h"
#include "settings/output_name_template.h"

namespace velmora {

// What a double click on a download row does.
enum class DoubleClickAction : std::uint8_t { open, folder, details };
// Which proxy the program's own requests and the outside tools use.
enum class ProxyMode : std::uint8_t { system, none, http, socks5 };
// What happens when a running queue has run empty.
enum class WhenDoneAction : std::uint8_t { nothing, close_app, sleep, shut_down };

// The JSON names of the choices, in declaration order (case matters).
inline constexpr std::array<std::string_view, 3> double_click_action_names = {"open", "folder",
                                                                              "details"};
inline constexpr std::array<std::string_view, 4> proxy_mode_names = {"system", "none", "http",
                                                                     "socks5"};
inline constexpr std::array<std::string_view, 4> when_done_action_names = {"nothing", "closeApp",
                                                                           "sleep", "shutDown"};

std::string_view double_click_action_name(DoubleClickAction action);
std::string_view proxy_mode_name(ProxyMode mode);
std::string_view when_done_action_name(WhenDoneAction action);

struct Category {
  std::string id;
  std::string name;
  std::vector<std::string> extensions;
  std::optional<std::string> folder;  // none: the folder is chosen the usual way
  friend bool operator==(const Category&, const Category&) = default;
};

// Times are minutes after local midnight; days run 0 (Sunday) to 6.
struct Schedule {
  std::optional<std::uint16_t> start;
  std::optional<std::uint16_t> stop;
  std::vector<std::uint8_t> days;
  friend bool operator==(const Schedule&, const Schedule&) = default;
};

struct Queue {
  std::string id;
  std::string name;
  Schedule schedule;
  WhenDoneAction when_done = WhenDoneAction::nothing;
  friend bool operator==(const Queue&, const Queue&) = default;
};

struct SpeedProfile {
  std::uint16_t from = 0;  // minutes after local midnight
  std::uint16_t to = 0;
  std::uint64_t limit_kbps = 0;
  friend bool operator==(const SpeedProfile&, const SpeedProfile&) = default;
};

struct Speed {
  std::uint64_t limit_kbps = 0;  // KB/s, 0 = no limit
  std::optional<SpeedProfile> profile;
  std::uint64_t hourly_cap_mb = 0;  // MB per hour, 0 = no cap
  friend bool operator==(const Speed&, const Speed&) = default;
};

// The proxy password is not here: it lives only in the secret store.
struct Proxy {
  ProxyMode mode = ProxyMode::system;
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  friend bool operator==(const Proxy&, const Proxy&) = default;
};

// The built-in queue, which every settings record keeps and which runs for good.
inline constexpr std::string_view main_queue_id = "main";

std::vector<Category> make_default_categories();
std::vector<Queue> make_default_queues();

struct Settings {
  std::uint64_t connections = 8;
  std::uint64_t max_concurrent = 3;
  std::optional<std::string> download_dir;  // none: the user's Downloads folder
  CatchRules catch_rules;                   // JSON key `catch`
  bool catch_ask = true;
  DoubleClickAction double_click = DoubleClickAction::open;
  std::vector<Category> categories = make_default_categories();
  std::vector<Queue> queues = make_default_queues();
  Speed speed;
  bool clipboard = true;
  Proxy proxy;
  std::string user_agent;
  std::string name_template{default_name_template};
  bool ytdlp_auto_update = true;
  bool defender_scan = false;
  bool close_to_tray = true;
  bool start_with_windows = false;
  bool notify = true;
  std::string theme = "system";
  std::string language = "system";
  bool auto_update = false;
  std::string skip_version;
  friend bool operator==(const Settings&, const Settings&) = default;
};

Settings make_default_settings();

// A deep copy; readers work on one so that a change never reaches them half done.
Settings clone_settings(const Settings& settings);

// One category without a folder; `extensions` is split at blanks, empty words dropped.
Category make_category(std::string_view id, std::string_view name, std::string_view extensions);

}  // namespace velmora
