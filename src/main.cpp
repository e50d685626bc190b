// The velmora program: everything happens in run_app.

#include <string_view>
#include <vector>

#include "shell/run_app.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv, argv + argc);
  return velmora::run_app(args);
}
