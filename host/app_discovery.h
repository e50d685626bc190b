#pragma once
// Finding and starting the main program when its pipe does not answer. The program is found
// beside the host: the `appPath` of velmora-host.config.json in the host's folder when it names
// an existing file, else `velmora` in the host's folder when that exists. A relative `appPath`
// counts from the host's folder, never from the current folder the browser happened to start the
// host in; nothing in it is expanded. A configuration that is missing, unreadable, not UTF-8,
// not one JSON object, without a text `appPath`, or whose `appPath` names no file, is passed over
// silently. No state; any thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora::host {

inline constexpr std::string_view host_config_name = "velmora-host.config.json";
inline constexpr std::string_view app_program_name = "velmora";

// The `appPath` of the configuration text, resolved against `host_folder`; none when the text
// is not an object with a text `appPath`.
std::optional<std::filesystem::path> configured_app_path(std::string_view config_text,
                                                         const std::filesystem::path& host_folder);

// The program to start for the host whose executable is `host_program`; none when there is
// nothing to start.
std::optional<std::filesystem::path> locate_app(const std::filesystem::path& host_program);

// Starts `program` with no arguments, detached in a session of its own with /dev/null as its
// standard streams; a start that fails is passed over (the host then waits in vain).
void launch_app(const std::filesystem::path& program);

}  // namespace velmora::host
