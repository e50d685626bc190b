#include "manager/request_headers.h"

namespace velmora {

HeaderList download_extra_headers(Manager& /*manager*/, std::uint64_t /*id*/,
                                  std::string_view /*url*/) {
  // No Cookie or login header is sent yet: the cookie and site-login headers
  // are built here once they exist, under `download_cookies` then
  // `site_logins`.
  return {};
}

}  // namespace velmora
