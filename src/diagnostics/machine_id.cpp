#include "diagnostics/machine_id.h"

#include <openssl/sha.h>

#include <array>

namespace velmora {

std::string derive_machine_id(std::optional<std::string_view> raw_id, std::string_view salt) {
  // The salt's length goes first, so no salt and id can be split another way into the same input.
  std::string input = std::to_string(salt.size()) + ":";
  input.append(salt);
  input.append(raw_id.value_or(std::string_view()));
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string id;
  for (std::size_t i = 0; i < machine_id_length / 2; ++i) {
    id.push_back(hex_digits[digest[i] >> 4]);
    id.push_back(hex_digits[digest[i] & 0x0F]);
  }
  return id;
}

std::string machine_id(const MachineIdSource& source, std::string_view salt) {
  const std::optional<std::string> raw_id = source.read();
  return derive_machine_id(raw_id ? std::optional<std::string_view>(*raw_id) : std::nullopt, salt);
}

}  // namespace velmora
