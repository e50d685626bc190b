/*
 * Pins when a redirect is followed, failed or stopped. Each test builds a policy, hands decide()
 * the next address and a chain of addresses, and compares the action that comes back. Going past a
 * limit gives fail, while a custom callback that returns false gives stop.
 */
#include "net/redirect_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

std::vector<Url> chain_of(std::size_t length) {
  std::vector<Url> chain;
  for (std::size_t i = 0; i < length; ++i) {
    chain.push_back(*Url::parse("http://h.org/" + std::to_string(i)));
  }
  return chain;
}

TEST(RedirectPolicy, ALimitFailsTheRedirectBeyondIt) {
  const Url next = *Url::parse("http://h.org/next");
  RedirectPolicy ten = RedirectPolicy::limit(10);
  // The rule is chain.size() <= limit: with 10, a chain of 10 still follows and 11 fails; with 0,
  // a chain of one already fails.
  EXPECT_EQ(ten.decide(next, chain_of(1)), RedirectPolicy::Action::follow);
  EXPECT_EQ(ten.decide(next, chain_of(10)), RedirectPolicy::Action::follow);
  EXPECT_EQ(ten.decide(next, chain_of(11)), RedirectPolicy::Action::fail);
  EXPECT_EQ(RedirectPolicy::limit(0).decide(next, chain_of(1)), RedirectPolicy::Action::fail);
}

TEST(RedirectPolicy, ADecisionSeesTheNextAddressAndTheChain) {
  std::vector<std::string> seen;
  RedirectPolicy same_host =
      RedirectPolicy::custom([&](const Url& next, std::span<const Url> chain) {
        seen.push_back(next.text() + " after " + std::to_string(chain.size()));
        // front() needs a chain that isn't empty, so the calls below pass two and three addresses.
        return next.host() == chain.front().host();
      });
  EXPECT_EQ(same_host.decide(*Url::parse("http://h.org/a"), chain_of(2)),
            RedirectPolicy::Action::follow);
  EXPECT_EQ(same_host.decide(*Url::parse("http://elsewhere.org/"), chain_of(3)),
            RedirectPolicy::Action::stop);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"http://h.org/a after 2", "http://elsewhere.org/ after 3"}));
}

}  // namespace
}  // namespace velmora
