#pragma once
// How a waiting request learns that it is no longer wanted: shared by the client and the
// transfers below it.

#include <functional>

namespace velmora {

// Polled while a request waits; true stops it with a `cancelled` error. Called on the
// thread that waits, never under a lock of the client.
using CancelCheck = std::function<bool()>;

}  // namespace velmora
