/*
 * Exercises writing, reading and deleting credentials against an in-memory secret store. Each test
 * makes its own store and passes it to the functions, so no state carries over between tests.
 * Where stored bytes must be ill-formed, or the full entry name matters, a test goes to the store
 * directly.
 */
#include "system/credentials.h"

#include <gtest/gtest.h>

#include "platform/memory_secret_store.h"

namespace velmora {
namespace {

// The UTF-8 bytes of U+FFFD. As a macro it joins with neighbouring literals.
#define FFFD "\xEF\xBF\xBD"

TEST(Credentials, EntriesLiveUnderTheProgramsTarget) {
  MemorySecretStore store;
  ASSERT_TRUE(write_credential(store, "login:example.org", "ann", "pw"));
  EXPECT_EQ(store.read("Velmora:login:example.org"), (StoredSecret{"ann", "pw"}));
  EXPECT_EQ(read_credential(store, "login:example.org"), (Credential{"ann", "pw"}));
  // The key is used exactly as given: the caller makes it canonical.
  EXPECT_FALSE(read_credential(store, "login:Example.org").has_value());
}

TEST(Credentials, WritingAKeyAgainReplacesItsEntry) {
  MemorySecretStore store;
  ASSERT_TRUE(write_credential(store, "proxy", "ann", "first"));
  ASSERT_TRUE(write_credential(store, "proxy", "bob", "second"));
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(read_credential(store, "proxy"), (Credential{"bob", "second"}));
}

TEST(Credentials, SecretsReadBackAsWrittenOrWithReplacements) {
  struct Case {
    const char* name;
    std::string stored;
    std::string read;
  };
  // ED A0 80 can't begin a valid sequence, so each of its three bytes becomes a replacement. E2 82
  // is the valid start of a longer sequence, so the two bytes become one.
  const Case cases[] = {
      {"empty", "", ""},
      {"outside the BMP", "key \xF0\x9F\x94\x91", "key \xF0\x9F\x94\x91"},
      {"ill-formed bytes from another program", "a\xED\xA0\x80z", "a" FFFD FFFD FFFD "z"},
      {"cut-off sequence", "ab\xE2\x82", "ab" FFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySecretStore store;
    ASSERT_TRUE(store.write("Velmora:proxy", c.stored, c.stored).has_value());
    EXPECT_EQ(read_credential(store, "proxy"), (Credential{c.read, c.read}));
  }
}

TEST(Credentials, MissingEntriesAndRefusedWrites) {
  MemorySecretStore store;
  EXPECT_FALSE(read_credential(store, "proxy").has_value());
  delete_credential(store, "proxy");  // nothing there: no error
  ASSERT_TRUE(write_credential(store, "proxy", "ann", "pw"));
  delete_credential(store, "proxy");
  EXPECT_FALSE(read_credential(store, "proxy").has_value());

  // The entry was deleted above, so a size of 0 shows that the refused write left nothing behind.
  store.refuse_writes(true);
  EXPECT_FALSE(write_credential(store, "proxy", "ann", "pw"));
  EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace velmora
