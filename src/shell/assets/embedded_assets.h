#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
namespace velmora {
std::optional<std::string> embedded_asset(std::string_view path);
std::string_view embedded_asset_type(std::string_view path);
std::vector<std::string> embedded_script_hashes(std::string_view path);
}  // namespace velmora
