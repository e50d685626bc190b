#include "diagnostics/log_scrub.h"

#include <gtest/gtest.h>

#include <array>

#include "test_support.h"

namespace velmora {
namespace {

struct Case {
  std::string_view text;
  std::string_view scrubbed;
};

TEST(LogScrub, ProfileFolderBecomesTilde) {
  const std::optional<std::string_view> windows = R"(C:\Users\Ann)";
  const Case cases[] = {
      {R"(saved C:\Users\Ann\Downloads\a.zip)", R"(saved ~\Downloads\a.zip)"},
      {R"(c:\users\ann\Music)", R"(~\Music)"},
      {"C:/Users/Ann/Music and C:/USERS/ANN/x", "~/Music and ~/x"},
      {R"(C:\Users\Anna\file)", R"(~a\file)"},
      {R"(C:\Users\Ann C:\Users\Ann)", "~ ~"},
      {R"(D:\Users\Ann)", R"(D:\Users\Ann)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scrub_log_text(c.text, windows), c.scrubbed) << c.text;
  }

  EXPECT_EQ(scrub_log_text("/HOME/ANN/x and /home/ann", "/home/ann"), "~/x and ~");
  // Only ASCII letters fold; other characters must match exactly.
  EXPECT_EQ(scrub_log_text("/home/Ñandú/a /home/ñandú/b", "/home/Ñandú"), "~/a /home/ñandú/b");
  // Three bytes or fewer would hide every path.
  EXPECT_EQ(scrub_log_text(R"(C:\Windows)", R"(C:\)"), R"(C:\Windows)");
  EXPECT_EQ(scrub_log_text("/usr/bin", "/"), "/usr/bin");
}

TEST(LogScrub, ProfileComesFromUserProfileElseHome) {
  {
    test::ScopedEnv user_profile("USERPROFILE", R"(C:\Users\Ann)");
    test::ScopedEnv home("HOME", "/home/bob");
    EXPECT_EQ(scrub_log_text(R"(C:\Users\Ann\x /home/bob/y)"), R"(~\x /home/bob/y)");
  }
  {
    test::ScopedEnv user_profile("USERPROFILE", std::nullopt);
    test::ScopedEnv home("HOME", "/home/bob");
    EXPECT_EQ(scrub_log_text("/home/bob/y"), "~/y");
  }
  {
    test::ScopedEnv user_profile("USERPROFILE", "/home/\xff\xfe");
    test::ScopedEnv home("HOME", "/home/bob");
    EXPECT_EQ(profile_folder(), std::nullopt);
    EXPECT_EQ(scrub_log_text("/home/bob/y"), "/home/bob/y");
  }
}

TEST(LogScrub, LinksLoseQueryFragmentAndUserInfo) {
  const Case cases[] = {
      {"get https://example.com/a/b.zip?token=abc#frag done",
       "get https://example.com/a/b.zip done"},
      {"HTTPS://EXAMPLE.COM/Path?Q=1", "HTTPS://EXAMPLE.COM/Path"},
      {"<http://x.test/a?b=c>", "<http://x.test/a>"},
      {R"("http://x.test/?a" and 'http://y.test/#b')", R"("http://x.test/" and 'http://y.test/')"},
      {"ahttps://x.test/p?q", "ahttps://x.test/p"},
      {"http://x.test/a?q\tnext", "http://x.test/a\tnext"},
      {"http://x.test/a?q\xC2\xA0next", "http://x.test/a\xC2\xA0next"},
      {"http://x.test/a?q\xE3\x80\x80next", "http://x.test/a\xE3\x80\x80next"},
      {"http://x.test/?a\nhttp://y.test/?b", "http://x.test/\nhttp://y.test/"},
      {"proxy https://user:secret@proxy.test:8080/p?q", "proxy https://proxy.test:8080/p"},
      {"http://user@host.test/", "http://host.test/"},
      {"http://a:b@c@host.test/x", "http://host.test/x"},
      {"http://u:p@host.test?x=1", "http://host.test"},
      {"http://host.test/a@b", "http://host.test/a@b"},
      // User-info goes from links of every scheme; only http(s) links lose their query.
      {"proxy socks5h://bob:p%40ss@proxy.test:1080 failed",
       "proxy socks5h://proxy.test:1080 failed"},
      {"ftp://anon:me@files.test/pub/a?b", "ftp://files.test/pub/a?b"},
      {"(SOCKS5://u@h.test)", "(SOCKS5://h.test)"},
      {"x+y.z-1://u:p@h\tftp://v@w", "x+y.z-1://h\tftp://w"},
      {"ftp://files.test/a@b ://u:p@h", "ftp://files.test/a@b ://u:p@h"},
      {"http://", "http://"},
      // Not links: the text stays as it is, letter case and all.
      {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"},
      {"http:/x.test?y", "http:/x.test?y"},
      {"Http Httpx xhttp http", "Http Httpx xhttp http"},
      {"https:/", "https:/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scrub_log_text(c.text, std::nullopt), c.scrubbed) << c.text;
  }
}

TEST(LogScrub, ProfileThenLinksIntoFixedStorage) {
  const std::string_view text =
      R"(open C:\Users\Ann\x.iso from https://h.test/f?k=v via socks5h://u:p@h.test:1)";
  const std::string_view expected = R"(open ~\x.iso from https://h.test/f via socks5h://h.test:1)";
  EXPECT_EQ(scrub_log_text(text, R"(C:\Users\Ann)"), expected);

  std::array<char, 128> out_storage;
  std::array<char, 128> a_storage;
  std::array<char, 128> b_storage;
  FixedBuffer out(out_storage);
  FixedBuffer a(a_storage);
  FixedBuffer b(b_storage);
  scrub_log_text(text, R"(C:\Users\Ann)", out, a, b);
  EXPECT_EQ(out.view(), expected);
}

}  // namespace
}  // namespace velmora
