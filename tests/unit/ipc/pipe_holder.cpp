// Holds the program's endpoint in the folder named by its one argument until it is killed: a
// stand-in for a running instance that dies without cleaning up.

#include <unistd.h>

#include <cstdio>

#include "platform/local_endpoint.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto listener = velmora::LocalListener::open(velmora::local_endpoint_in(argv[1]));
  if (!listener) {
    std::fprintf(stderr, "%s\n", listener.error().c_str());
    return 1;
  }
  const velmora::UniqueFd socket = listener->take_socket();
  for (;;)
    ::pause();
}
