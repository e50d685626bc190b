// The velmora program: everything happens in run_app.

#include <string>
#include <string_view>
#include <vector>

#include "app/argument_memory.h"
#include "shell/run_app.h"

int main(int argc, char** argv) {
  // The program works on its own copy; what others can read of its command line holds no
  // link's password.
  const std::vector<std::string> copied(argv, argv + argc);
  velmora::hide_link_passwords(argc, argv);
  const std::vector<std::string_view> args(copied.begin(), copied.end());
  return velmora::run_app(args);
}
