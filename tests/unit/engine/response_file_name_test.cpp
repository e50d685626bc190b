#include "engine/response_file_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace velmora {
namespace {

std::string keep(std::string_view name) {
  return std::string(name);
}

TEST(ResponseFileName, ContentDispositionForms) {
  struct Case {
    std::string_view value;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      // The extended form wins over the plain one, whatever their order.
      {"attachment; filename=\"plain.txt\"; filename*=UTF-8''caf%C3%A9%20menu.pdf",
       "café menu.pdf"},
      {"attachment; FILENAME*=UTF-8''%E2%82%AC.txt", "€.txt"},
      // Without the two apostrophes the value is decoded whole; quotes at the ends go.
      {"attachment; filename*=\"%41b.txt\"", "Ab.txt"},
      // Ill-formed UTF-8 becomes U+FFFD; a "%" not followed by two hex digits stays.
      {"inline; filename*=UTF-8''a%FFb%zz%4",
       "a\xEF\xBF\xBD"
       "b%zz%4"},
      // An empty extended name lets the plain form speak.
      {"attachment; filename*=UTF-8''; filename=\"x.bin\"", "x.bin"},
      // The plain form is taken as it is: no decoding, no unescaping.
      {"attachment; filename=\"a%20b\\\\c.txt\"", "a%20b\\\\c.txt"},
      {"attachment;   FILENAME=report.pdf  ", "report.pdf"},
      // Mixed case spellings are not recognised.
      {"attachment; Filename=\"report.pdf\"", std::nullopt},
      {"attachment; filename=\"\"", std::nullopt},
      {"attachment", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_disposition_name(c.value), c.name) << c.value;
  }
}

TEST(ResponseFileName, NamesFromTheAddress) {
  struct Case {
    std::string_view url;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"https://example.org/files/get.php?id=5", "get.php"},
      {"https://example.org/a/My%20Report.pdf#page=2", "My Report.pdf"},
      {"https://example.org/dir/", "dir"},
      // A bare host is written with the path "/": three slashes, so the host is the name.
      {"https://example.org/", "example.org"},
      {"https://example.org", std::nullopt},
      {"https://example.org/%C3%A9t%C3%A9.txt", "été.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(address_file_name(c.url), c.name) << c.url;
  }
}

TEST(ResponseFileName, ContentTypeEssenceAndExtensions) {
  EXPECT_EQ(content_type_essence("  Application/PDF ; charset=binary"), "application/pdf");
  EXPECT_EQ(extension_for_content_type("Application/PDF; charset=binary"), "pdf");
  EXPECT_EQ(extension_for_content_type("application/x-rar-compressed"), "rar");
  EXPECT_EQ(extension_for_content_type("application/vnd.microsoft.portable-executable"), "exe");
  EXPECT_EQ(extension_for_content_type("text/plain"), std::nullopt);
}

TEST(ResponseFileName, TheWholeRule) {
  struct Case {
    HeaderList headers;
    std::string_view url;
    std::string name;
  };
  const Case cases[] = {
      {{{"Content-Disposition", "attachment; filename=\"a.zip\""}}, "https://h.org/b.zip", "a.zip"},
      // A disposition with bytes outside header text is ignored as a whole.
      {{{"Content-Disposition", "attachment; filename=\"caf\xC3\xA9.zip\""}},
       "https://h.org/b.zip",
       "b.zip"},
      // No dot: the content type's extension is appended.
      {{{"Content-Type", "Application/PDF; charset=binary"}}, "https://h.org/report", "report.pdf"},
      {{{"Content-Type", "text/plain"}}, "https://h.org/notes", "notes"},
      {{}, "https://h.org/notes", "notes"},
      // Nothing usable: "download", which gets an extension too.
      {{{"Content-Type", "application/zip"}}, "https://h.org", "download.zip"},
      {{}, "https://h.org", "download"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(response_file_name(c.headers, c.url, keep), c.name) << c.url;
  }
}

TEST(ResponseFileName, TheSanitizerHasTheLastWordBeforeTheFallback) {
  auto blank_out = [](std::string_view) { return std::string(); };
  EXPECT_EQ(response_file_name({}, "https://h.org/x.bin", blank_out), "download");
  auto swap_colons = [](std::string_view name) {
    std::string safe(name);
    std::ranges::replace(safe, ':', '_');
    return safe;
  };
  EXPECT_EQ(response_file_name({{"Content-Disposition", "attachment; filename=a:b.txt"}},
                               "https://h.org/x", swap_colons),
            "a_b.txt");
}

}  // namespace
}  // namespace velmora
