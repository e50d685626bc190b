// The embedding tool as the build runs it: a page build folder in, a C++ source out, and a
// clear refusal for a page that would break the content-security policy.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/process.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder with the page build under dist and the generated source
// beside it. Tests fill dist with write(), start the real tool with run(), then look at its exit
// code, its error text and generated().
class EmbedAssetsTool : public ::testing::Test {
 protected:
  void write(const fs::path& relative, const std::string& text) {
    const fs::path file = folder_ / "dist" / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // A tool that can't be started fails the expectation here but still returns a default result, so
  // the caller goes on to its own checks.
  ProcessResult run() {
    Command command;
    command.program = VELMORA_EMBED_ASSETS;
    command.args = {(folder_ / "dist").string(), output().string()};
    command.err = OutputSink::capture();
    auto result = run_process(command);
    EXPECT_TRUE(result.has_value());
    return result.value_or(ProcessResult{});
  }

  // The output lies outside dist, so it isn't part of the tool's input and clearing dist between
  // cases doesn't remove it.
  fs::path output() const { return folder_ / "out.cpp"; }

  std::string generated() const {
    std::ifstream in(output(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  test::TempFolder folder_;
};

TEST_F(EmbedAssetsTool, HashesEachScriptThePageLoadsWhereverItsSourcePoints) {
  write("index.html",
        "<html><head><SCRIPT type=module src='./a.js'></SCRIPT>"
        "<script src=\"/assets/b.js\" defer></script></head><body></body></html>");
  write("a.js", "abc");
  write("assets/b.js", "");
  write("assets/c.css", "body{}");
  const auto result = run();
  EXPECT_EQ(result.status.code, 0) << result.err;
  const std::string source = generated();
  // SHA-256 of "abc" and of the empty text.
  EXPECT_NE(source.find("\"'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='\", "
                        "\"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='\""),
            std::string::npos)
      << source;
  // The surrounding quotes are part of the search, so each path must appear as a whole string
  // literal with its leading slash. The style sheet is expected too, though the page doesn't
  // mention it.
  for (const char* path :
       {"\"/index.html\"", "\"/a.js\"", "\"/assets/b.js\"", "\"/assets/c.css\""}) {
    EXPECT_NE(source.find(path), std::string::npos) << path;
  }
}

TEST_F(EmbedAssetsTool, RefusesAPageThatBreaksThePolicyOrIsMissing) {
  struct Case {
    const char* page;  // nullptr: no index.html
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "holds no index.html: the page has not been built."},
      {"<script>alert(1)</script>",
       "/index.html has an inline script; the page's policy admits only its own script files."},
      {"<script type=\"module\" src=\"https://cdn.example/x.js\"></script>",
       "/index.html loads the script https://cdn.example/x.js from elsewhere; it may load only "
       "its own files."},
      {"<script src=\"//cdn.example/x.js\"></script>",
       "/index.html loads the script //cdn.example/x.js from elsewhere"},
      {"<script src=\"/assets/gone.js\"></script>",
       "/index.html loads /assets/gone.js, which is not a file of the build."},
      {"<script src=\"../outside.js\"></script>",
       "/index.html loads ../outside.js, which is not a file of the build."},
      {"<script src=\"/a.js\"", "/index.html has a script tag that never closes."},
  };
  for (const Case& c : cases) {
    // Starting from an empty dist keeps one case's page out of the next. Writing a.js creates the
    // folder again, so the first case lacks only its index.html, and the unclosed tag names a file
    // that exists.
    fs::remove_all(folder_ / "dist");
    write("a.js", "x");
    if (c.page != nullptr) write("index.html", c.page);
    const auto result = run();
    EXPECT_EQ(result.status.code, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // A refusal must leave no output behind. Nothing deletes out.cpp between cases, so a file
    // written by one case also fails those after it.
    EXPECT_FALSE(fs::exists(output())) << c.message;
  }
}

}  // namespace
}  // namespace velmora
