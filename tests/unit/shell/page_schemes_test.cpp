#include "shell/page_schemes.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace velmora {
namespace {

TEST(PageSchemes, TheRequestPathIsTheDecodedPathOfTheAddress) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"velmora://localhost/index.html", "/index.html"},
      {"velmora://localhost/assets/app.js?v=1#top", "/assets/app.js"},
      {"velmora://localhost", "/"},
      {"velmora://localhost/assets/../index.html", "/index.html"},
      {"ipc://localhost/app_info", "/app_info"},
      {"ipc://localhost/odd%20name%2Fwith%3Fchars", "/odd name/with?chars"},
  };
  for (const auto& [uri, path] : cases) {
    EXPECT_EQ(request_path(uri), path) << uri;
  }
}

}  // namespace
}  // namespace velmora
