#include "net/net_error.h"

namespace velmora {

std::string describe_network_error(const NetError& error) {
  switch (error.kind) {
    case NetErrorKind::proxy:
      return error.message;  // never hide that the proxy, not the server, is at fault
    case NetErrorKind::timeout:
      return "The server took too long to answer.";
    case NetErrorKind::connect:
      return "Couldn't connect to the server.";
    default:
      return error.message;
  }
}

}  // namespace velmora
