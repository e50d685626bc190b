#pragma once
// Passwords written into links ("https://ann:secret@host/file"). Such a password never reaches
// the database, the window or the log: every copy of the link that is kept or shown holds the
// user name alone ("https://ann@host/file"), and the password lives in the secret store under
// the download's own key ("download:" and its id) until the download is done, cancelled or
// removed. A run of the HTTP engine gets the link with the password put back. A download whose
// password is gone from the store is sent with the user name alone, so a server that wants a
// login answers 401 as it would to any download without one; a site login saved for its host
// then stands in.
//
// The link texts are handled as written: only ":" and the password go, and are put back, so
// the rest of the link keeps its spelling. Any thread; no Manager lock is taken, and the
// secret store is reached with none held.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "manager/manager.h"

namespace velmora {

// A link split at its password.
struct LinkWithoutPassword {
  std::string link;                     // the user name kept, the password gone
  std::string user;                     // as written in the link; empty without user-info
  std::optional<std::string> password;  // as written in the link; none without one
};

LinkWithoutPassword split_link_password(std::string_view link);

// `link` with `password` after its user name; unchanged when it has no user-info or holds a
// password already.
std::string with_link_password(std::string_view link, std::string_view password);

// "download:" followed by the id: the secret store key of a download's link password.
std::string link_password_key(std::uint64_t id);

// Stores the password of download `id`'s link; false when the store refused it.
bool keep_link_password(Manager& manager, std::uint64_t id, std::string_view user,
                        std::string_view password);
void forget_link_password(Manager& manager, std::uint64_t id);

// The link a run of download `id` sends: `stored` with the download's password put back when
// the store holds one.
std::string request_link(Manager& manager, std::uint64_t id, std::string_view stored);

}  // namespace velmora
