// The "new version" inside the update packages the tests make: a program that prints its version
// and its arguments and ends, so a test sees that the updated program was started in the old
// one's place and how.
//   Velmora 1.2.0
//   arguments: --minimized

#include <cstdio>

int main(int argc, char** argv) {
  std::printf("Velmora %s\narguments:", VELMORA_NEW_BUILD_VERSION);
  for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
  std::printf("\n");
  return 0;
}
