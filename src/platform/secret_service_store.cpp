/*
 * Keeps each secret as a Secret Service item that is read and removed by its target alone, with
 * the user name as a second attribute. The public methods hold the store's mutex across
 * libsecret's blocking calls, so an unlock prompt opened by read() holds up every other caller.
 * The helpers in the unnamed namespace take no lock, which lets write() call find_items() while it
 * holds the non-recursive mutex. Objects and errors received from libsecret go straight into
 * owners with the matching free function, so early returns release them.
 */
#include "platform/secret_service_store.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/unicode.h"

namespace velmora {
namespace {

// SECRET_SCHEMA_NONE makes the schema name part of each match, and targets() relies on that when
// it searches without attributes. The entry with the null name ends the attribute list.
const SecretSchema schema = {
    "com.orbelin.velmora.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
// Drops the reference on each item as well as the list nodes, so an item pointer taken from an
// ItemList is valid only while that list lives.
struct ListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
struct TableFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueFree {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using Error = std::unique_ptr<GError, ErrorFree>;
using ItemList = std::unique_ptr<GList, ListFree>;
using Attributes = std::unique_ptr<GHashTable, TableFree>;
using Value = std::unique_ptr<SecretValue, ValueFree>;

// Attribute values travel as D-Bus strings, which must be valid UTF-8.
std::string attribute_text(std::string_view text) {
  return unicode::decode_utf8_lossy(text);
}

// The item's attribute `name` ("user", "target"), empty when it has none.
std::string attribute_of(SecretRetrievable* item, const char* name) {
  Attributes attributes(secret_retrievable_get_attributes(item));
  if (!attributes) return {};
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes.get(), name));
  return value ? value : "";
}

// A failed search and a search without a match both give an empty list, so callers cannot tell
// them apart. The last nullptr ends the variable arguments and must stay.
ItemList find_items(const std::string& target, int flags) {
  GError* raw = nullptr;
  GList* items = secret_password_search_sync(&schema, static_cast<SecretSearchFlags>(flags),
                                             nullptr, &raw, "target", target.c_str(), nullptr);
  Error error(raw);
  return ItemList(error ? nullptr : items);
}

}  // namespace

std::optional<StoredSecret> SecretServiceStore::read(std::string_view target) {
  std::lock_guard lock(mutex_);
  // The unlock flag is needed because the value of a locked item cannot be retrieved; this is
  // where the user may be prompted.
  ItemList items = find_items(attribute_text(target), SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
  // Another program may have left more than one; the newest wins.
  SecretRetrievable* newest = nullptr;
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    auto* item = static_cast<SecretRetrievable*>(l->data);
    // The comparison is strict, so the first item listed wins a tie: with modification times 100,
    // 250, 250 the second item is kept.
    if (newest == nullptr ||
        secret_retrievable_get_modified(item) > secret_retrievable_get_modified(newest)) {
      newest = item;
    }
  }
  if (newest == nullptr) return std::nullopt;

  GError* raw = nullptr;
  Value value(secret_retrievable_retrieve_secret_sync(newest, nullptr, &raw));
  Error error(raw);
  if (error || !value) return std::nullopt;
  gsize size = 0;
  const gchar* bytes = secret_value_get(value.get(), &size);
  // The bytes belong to `value`, so they are copied before it is released. Passing the size keeps
  // a secret with zero bytes in it whole.
  return StoredSecret{attribute_of(newest, "user"), std::string(bytes, size)};
}

std::expected<void, std::string> SecretServiceStore::write(std::string_view target,
                                                           std::string_view user,
                                                           std::string_view secret) {
  std::lock_guard lock(mutex_);
  const std::string target_text = attribute_text(target);
  const std::string user_text = attribute_text(user);
  // The length is passed explicitly because a string_view need not end in a zero byte.
  Value value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* raw = nullptr;
  gboolean stored = secret_password_store_binary_sync(
      &schema, SECRET_COLLECTION_DEFAULT, target_text.c_str(), value.get(), nullptr, &raw, "target",
      target_text.c_str(), "user", user_text.c_str(), nullptr);
  Error error(raw);
  if (!stored) {
    return std::unexpected(std::string("The Secret Service did not store the secret: ") +
                           (error ? error->message : "no reason given") + ".");
  }
  // The store replaced an entry with the same user; one under another user goes now.
  ItemList items = find_items(target_text, SECRET_SEARCH_ALL);
  // Runs only after the new entry is stored, so a refused write leaves the old entries alone.
  // Attributes can be read on locked items, hence no unlock flag in this search.
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    auto* item = static_cast<SecretRetrievable*>(l->data);
    // Compares with the converted user text, the form in which the attribute was stored; the raw
    // argument could differ and make the new entry look like an old one.
    if (attribute_of(item, "user") != user_text && SECRET_IS_ITEM(item)) {
      secret_item_delete_sync(SECRET_ITEM(item), nullptr, nullptr);
    }
  }
  return {};
}

void SecretServiceStore::remove(std::string_view target) {
  std::lock_guard lock(mutex_);
  const std::string target_text = attribute_text(target);
  GError* raw = nullptr;
  // The user is left out of the match, so entries of the target count whatever user they carry.
  // The error is caught only to be freed, since removal reports nothing.
  secret_password_clear_sync(&schema, nullptr, &raw, "target", target_text.c_str(), nullptr);
  Error error(raw);
}

std::vector<std::string> SecretServiceStore::targets(std::string_view prefix) {
  std::lock_guard lock(mutex_);
  // No attribute but the schema's own name: every entry this program made.
  GError* raw = nullptr;
  ItemList items(secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &raw, nullptr));
  Error error(raw);
  std::vector<std::string> out;
  if (error) return out;
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    std::string target = attribute_of(static_cast<SecretRetrievable*>(l->data), "target");
    // Entries of one target under different users would repeat it, so a target already in the list
    // is skipped.
    if (target.starts_with(prefix) && std::ranges::find(out, target) == out.end()) {
      out.push_back(std::move(target));
    }
  }
  return out;
}

// The store is built on the first call, and the language guarantees that this happens once even
// when several threads arrive together.
SecretStore& session_secret_store() {
  static SecretServiceStore store;
  return store;
}

}  // namespace velmora
