#pragma once
// A test's own address read as the Url a request takes; an address that doesn't parse throws,
// which fails the test where it is written.

#include <string_view>

#include "core/url.h"

namespace velmora::test {

inline Url request_address(std::string_view text) {
  return Url::parse(text).value();
}

}  // namespace velmora::test
