#pragma once
// Passwords written into links ("https://ann:secret@host/file"). Such a password never reaches
// the database, the window or the log: every copy of the link that is kept or shown holds the
// user name alone ("https://ann@host/file"), and the password lives in the secret store under
// the download's own key ("download:", the store's id, ":" and the download's id) until the
// download is done, cancelled or removed. The entry is bound to its link: its user name is the
// link's user and host ("ann@host"), and a run puts the password back only when the stored
// link still has that user and host, so a secret kept for another database's download of the
// same id, or for another link, is never sent. A run of the HTTP engine gets the link with the
// password put back. A download whose password is gone from the store is sent with the user
// name alone, so a server that wants a login answers 401 as it would to any download without
// one; a site login saved for its host then stands in.
//
// The link texts are handled as written: only ":" and the password go, and are put back, so
// the rest of the link keeps its spelling. Any thread; no Manager lock is taken, and the
// secret store is reached with none held.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret_store.h"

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

// "download:<store id>:<id>": the secret store key of a download's link password.
std::string link_password_key(std::string_view store_id, std::uint64_t id);

// What a kept password is bound to: the link's user, "@" and its host (with the port, ASCII
// lower-cased); empty for a link without user-info.
std::string link_password_owner(std::string_view link);

// Where one database's downloads keep their link passwords: the secret store and the
// database's own id (Store::id), which every key carries. Made for a call; it refers to both.
struct LinkPasswordStore {
  SecretStore& secrets;
  std::string_view store_id;
};

// Stores the password of download `id`, whose link (without the password) is `link`; false
// when the store refused it.
bool keep_link_password(LinkPasswordStore store, std::uint64_t id, std::string_view link,
                        std::string_view password);
void forget_link_password(LinkPasswordStore store, std::uint64_t id);

// The entry download `id` has in the secret store now, as stored; none without one. With
// put_back_link_password it takes back a change that could not be applied.
std::optional<StoredSecret> saved_link_password(LinkPasswordStore store, std::uint64_t id);
// Leaves download `id` with the entry `saved` (none: without an entry).
void put_back_link_password(LinkPasswordStore store, std::uint64_t id,
                            const std::optional<StoredSecret>& saved);

// The link a run of download `id` sends: `stored` with the download's password put back when
// the store holds one bound to this link.
std::string request_link(LinkPasswordStore store, std::uint64_t id, std::string_view stored);

// At start: deletes this store's kept passwords of downloads up to `last_id` that are not in
// `loaded`, and entries of the older form without a store id, which nothing reads. Entries of
// other stores are left to them.
void drop_stale_link_passwords(LinkPasswordStore store, const std::vector<std::uint64_t>& loaded,
                               std::uint64_t last_id);

}  // namespace velmora
