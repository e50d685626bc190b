#pragma once
// Helpers of the engine's loopback tests: a client and engine timings short enough that a
// stall, a retry or a back-off takes milliseconds, a pass-through name sanitizer, and
// digests. For one test thread.

#include <openssl/evp.h>

#include <chrono>
#include <string>
#include <string_view>

#include "engine/engine_timings.h"
#include "net/http_client.h"
#include "unit/engine/file_contents.h"

namespace velmora::test {

// A stall waits `stall`: long enough by default for a busy test machine; tests of stalls
// pass a short one.
inline HttpClient quick_client(std::chrono::milliseconds stall = std::chrono::seconds(2)) {
  HttpClientOptions options;
  options.direct = true;
  options.timings = {.connect = std::chrono::seconds(2), .stall = stall};
  return build_http_client(options);
}

inline EngineTimings quick_timings() {
  EngineTimings timings;
  timings.retry_unit = std::chrono::milliseconds(1);
  timings.retry_cap = std::chrono::milliseconds(10);
  timings.back_off_second = std::chrono::milliseconds(1);
  timings.tick = std::chrono::milliseconds(50);
  return timings;
}

inline std::string keep_name(std::string_view name) {
  return std::string(name);
}

inline std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += hex_digits[digest[i] >> 4];
    hex += hex_digits[digest[i] & 15];
  }
  return hex;
}

}  // namespace velmora::test
