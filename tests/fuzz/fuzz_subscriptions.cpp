// The subscription list as the store keeps it: a list that reads writes out and reads back
// equal.
#include "fuzz/fuzz_input.h"
#include "subscriptions/subscription.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto list = velmora::read_subscription_list(velmora::fuzz::as_text(data, size));
  if (!list) {
    require(!list.error().empty(), "a refused list says why");
    return 0;
  }
  auto again = velmora::read_subscription_list(velmora::write_subscription_list(*list));
  require(again && *again == *list, "a written list reads back equal");
  for (const velmora::Subscription& subscription : *list)
    (void)velmora::make_subscription_view(subscription);
  return 0;
}
