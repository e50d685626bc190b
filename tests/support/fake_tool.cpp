// Stands in for a command-line virus scanner (or any other outside tool) in tests: appends its
// arguments, one per line, to the file named by VELMORA_FAKE_TOOL_LOG, writes the text of
// VELMORA_FAKE_TOOL_OUT to standard output, then exits with the code in VELMORA_FAKE_TOOL_EXIT
// (0 when unset).

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("VELMORA_FAKE_TOOL_LOG")) {
    if (std::FILE* out = std::fopen(log, "a")) {
      for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
      std::fclose(out);
    }
  }
  if (const char* text = std::getenv("VELMORA_FAKE_TOOL_OUT")) std::fputs(text, stdout);
  const char* code = std::getenv("VELMORA_FAKE_TOOL_EXIT");
  return code ? std::atoi(code) : 0;
}
