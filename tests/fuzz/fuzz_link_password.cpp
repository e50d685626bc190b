// A link split at the password in its user-info and put back together: the kept link never
// holds the password, the password goes back where it was, and the binding of a kept password
// (user and host) reads the same from the link with or without it.
#include "fuzz/fuzz_input.h"
#include "manager/link_password.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link = velmora::fuzz::as_text(data, size);
  const velmora::LinkWithoutPassword split = velmora::split_link_password(link);
  require(!velmora::split_link_password(split.link).password.has_value(),
          "the kept link holds no password");
  require(velmora::split_link_password(split.link).user == split.user, "the user stays");
  require(velmora::link_password_owner(split.link) == velmora::link_password_owner(link),
          "the binding does not depend on the password");
  if (split.password) {
    require(velmora::with_link_password(split.link, *split.password) == link,
            "the password goes back where it was");
  } else {
    require(split.link == link, "a link without a password is kept as written");
  }
  return 0;
}
