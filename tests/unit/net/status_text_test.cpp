/*
 * Pins the sentence status_text() builds from a bare status code, checked row by row against a
 * table, and that reason_phrase() has no value for a code without a phrase.
 */
#include "net/status_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(StatusText, UsesTheRegisteredPhraseWhateverTheServerSaid) {
  struct Case {
    std::uint16_t status;
    std::string_view text;
  };
  // 418 and 306 sit between known codes yet get the placeholder, so the phrase depends on the
  // exact code, not on its range.
  const Case cases[] = {
      {404, "The server answered 404 Not Found."},
      {416, "The server answered 416 Range Not Satisfiable."},
      {429, "The server answered 429 Too Many Requests."},
      {500, "The server answered 500 Internal Server Error."},
      {503, "The server answered 503 Service Unavailable."},
      {200, "The server answered 200 OK."},
      {308, "The server answered 308 Permanent Redirect."},
      {511, "The server answered 511 Network Authentication Required."},
      {599, "The server answered 599 <unknown status code>."},
      {418, "The server answered 418 <unknown status code>."},
      {306, "The server answered 306 <unknown status code>."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(status_text(c.status), c.text);
  EXPECT_FALSE(reason_phrase(299));
}

}  // namespace
}  // namespace velmora
