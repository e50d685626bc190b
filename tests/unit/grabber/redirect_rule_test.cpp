/*
 * Checks which redirects a crawl may follow. A policy is built from the start address and whether
 * that is local, then asked about the next address and the chain requested so far.
 */
#include "grabber/redirect_rule.h"

#include <gtest/gtest.h>

#include <vector>

#include "grabber/address_rules.h"

namespace velmora {
namespace {

// Repeats one address, since the cases vary just the chain's length.
std::vector<Url> chain_of(std::size_t length) {
  return std::vector<Url>(length, *Url::parse("http://example.com/start"));
}

TEST(GrabberRedirects, FollowUpToFourOnTheStartSiteAndOffLocalHostsFromAPublicStart) {
  struct Case {
    const char* start;
    const char* next;
    std::size_t requested;
    bool follow;
  };
  const Case cases[] = {
      {"http://example.com/", "https://www.example.com:8443/a", 1, true},
      {"http://example.com/", "http://example.com/4", 4, true},
      {"http://example.com/", "http://example.com/5", 5, false},
      {"http://example.com/", "http://other.com/", 1, false},
      {"http://example.com/", "http://files.example.com/", 1, false},
      {"http://example.com/", "ftp://example.com/", 1, false},
      // A public start never reaches a local host, even one with its site key.
      {"http://www.10.0.0.1/", "http://10.0.0.1/", 1, false},
      {"http://192.168.1.10/", "http://192.168.1.10:8080/", 1, true},
  };
  for (const Case& c : cases) {
    const Url start = *Url::parse(c.start);
    const RedirectPolicy policy = grabber_redirect_policy(start, is_local_host(start));
    const auto expected = c.follow ? RedirectPolicy::Action::follow : RedirectPolicy::Action::stop;
    EXPECT_EQ(policy.decide(*Url::parse(c.next), chain_of(c.requested)), expected)
        << c.start << " -> " << c.next << " after " << c.requested;
  }
}

}  // namespace
}  // namespace velmora
