/*
 * Pins how a validator is chosen from response headers: a strong ETag first, then Last-Modified,
 * else none. The expected values are variants, so the kind must match as well as the text, and
 * validator_text() must return that text unchanged.
 */
#include "net/validator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace velmora {
namespace {

struct ValidatorCase {
  std::string_view name;
  HeaderList headers;
  std::optional<Validator> expected;
};

TEST(ResponseValidator, PrefersAStrongTagAndNeverKeepsAWeakOne) {
  const std::string_view date = "Wed, 21 Oct 2015 07:28:00 GMT";
  // Only an upper-case W/ marks a tag as weak. A value with a high or control byte counts as
  // absent, so the next choice is tried, whereas a header that is present but empty is kept as an
  // empty validator.
  const ValidatorCase cases[] = {
      {"strong tag wins",
       {{"Last-Modified", std::string(date)}, {"ETag", "\"v1\""}},
       ETag{"\"v1\""}},
      {"weak tag gives the date",
       {{"ETag", "W/\"v1\""}, {"Last-Modified", std::string(date)}},
       LastModified{std::string(date)}},
      {"weak tag alone", {{"ETag", "W/\"v1\""}}, std::nullopt},
      {"lower-case w counts as strong", {{"ETag", "w/\"v1\""}}, ETag{"w/\"v1\""}},
      {"tag with a high byte is absent",
       {{"ETag", "\"caf\xC3\xA9\""}, {"Last-Modified", std::string(date)}},
       LastModified{std::string(date)}},
      {"empty tag is kept", {{"ETag", ""}}, ETag{""}},
      {"empty date is kept", {{"Last-Modified", ""}}, LastModified{""}},
      {"date with a control byte", {{"Last-Modified", "x\x01"}}, std::nullopt},
      {"nothing", {{"Content-Length", "5"}}, std::nullopt},
  };
  for (const ValidatorCase& c : cases) {
    EXPECT_EQ(read_response_validator(c.headers), c.expected) << c.name;
  }
}

TEST(ResponseValidator, IfRangeTextIsTheStoredTextOfEitherVariant) {
  EXPECT_EQ(validator_text(ETag{"\"v1\""}), "\"v1\"");
  EXPECT_EQ(validator_text(LastModified{"Wed, 21 Oct 2015"}), "Wed, 21 Oct 2015");
}

}  // namespace
}  // namespace velmora
