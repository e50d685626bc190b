#pragma once
// The fake yt-dlp (fake_ytdlp.cpp) set up for one test: a tools folder holding
// yt-dlp/yt-dlp.exe as a link to the fake, VELMORA_BIN_DIR pointing at it and
// VELMORA_FAKE_YTDLP_SCENARIO at a scenario file that the builder calls rewrite. Each run of
// the fake leaves a record of its arguments, environment and cookie file, read back with
// runs(). Environment variables are process-wide: make the object before any thread that
// starts tools, and let it go after they have ended.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json/parser.h"
#include "core/json/writer.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora::test {

// What one run of the fake was given.
struct FakeRun {
  pid_t pid = 0;
  pid_t pgid = 0;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  bool stdin_null = false;
  struct SeenCookieFile {
    std::string path;
    int mode = -1;  // -1: missing
    std::string text;
  };
  std::optional<SeenCookieFile> cookie_file;

  std::optional<std::string> env_value(const std::string& name) const {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
};

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_whole_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// True once the process is gone or only a zombie is left of it.
inline bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Polls `done` until it holds or 10 s have passed.
template <class Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class FakeYtdlp {
 public:
  explicit FakeYtdlp(const std::filesystem::path& fake_program) {
    std::filesystem::create_directories(tools_ / "yt-dlp");
    std::filesystem::create_directories(records());
    std::filesystem::create_symlink(fake_program, tools_ / "yt-dlp" / "yt-dlp.exe");
    env_.set("VELMORA_BIN_DIR", tools_.path().string());
    env_.set("VELMORA_FAKE_YTDLP_SCENARIO", scenario_path().string());
    write();
  }

  const std::filesystem::path& tools_dir() const { return tools_.path(); }
  std::filesystem::path folder() const { return work_.path(); }

  FakeYtdlp& print(std::string_view text) { return step("out", std::string(text)); }
  FakeYtdlp& print_file(const std::filesystem::path& file) {
    return step("out_file", file.string());
  }
  FakeYtdlp& print_error(std::string_view text) { return step("err", std::string(text)); }
  FakeYtdlp& sleep(std::chrono::milliseconds pause) {
    return step("sleep_ms", static_cast<std::uint64_t>(pause.count()));
  }
  FakeYtdlp& spawn_grandchild() { return step("grandchild", grandchild_file().string()); }
  FakeYtdlp& stall() { return step("stall", true); }
  FakeYtdlp& exit_with(int code) {
    exit_code_ = code;
    write();
    return *this;
  }
  // Forgets the steps and the exit code.
  void clear() {
    steps_.clear();
    exit_code_ = 0;
    write();
  }

  // Every run so far, oldest first.
  std::vector<FakeRun> runs() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(records())) {
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::ranges::sort(files);
    std::vector<FakeRun> found;
    for (const auto& file : files)
      found.push_back(read_run(read_whole_file(file)));
    return found;
  }

  // The first run, once it has started (10 s at most).
  std::optional<FakeRun> wait_for_run() const {
    if (!wait_until([&] { return !runs().empty(); })) return std::nullopt;
    return runs().front();
  }

  // The grandchild's pid, once it has written it (10 s at most).
  std::optional<pid_t> wait_for_grandchild() const {
    if (!wait_until([&] { return std::filesystem::exists(grandchild_file()); }))
      return std::nullopt;
    return static_cast<pid_t>(std::stol(read_whole_file(grandchild_file())));
  }

 private:
  std::filesystem::path records() const { return work_ / "records"; }
  std::filesystem::path scenario_path() const { return work_ / "scenario.json"; }
  std::filesystem::path grandchild_file() const { return work_ / "grandchild.pid"; }

  // Each step is kept as its JSON text.
  template <class T>
  FakeYtdlp& step(std::string_view kind, const T& value) {
    json::Writer w;
    w.begin_object().field(kind, value).end_object();
    steps_.push_back(w.take());
    write();
    return *this;
  }

  void write() const {
    std::string text = "{\"steps\":[";
    for (std::size_t i = 0; i < steps_.size(); ++i)
      text += (i ? "," : "") + steps_[i];
    json::Writer rest;
    rest.begin_object()
        .field("record_dir", records().string())
        .field("exit", exit_code_)
        .end_object();
    text += "]," + rest.text().substr(1);
    write_whole_file(scenario_path(), text);
  }

  static FakeRun read_run(const std::string& text) {
    auto tree = json::parse(text);
    if (!tree) throw std::runtime_error("unreadable fake yt-dlp record");
    FakeRun run;
    run.pid = static_cast<pid_t>(tree->find("pid")->as_number().u64());
    run.pgid = static_cast<pid_t>(tree->find("pgid")->as_number().u64());
    for (const json::Value& arg : tree->find("args")->as_array())
      run.args.push_back(arg.as_string());
    for (const json::Member& m : tree->find("env")->as_object())
      run.env[m.key] = m.value.as_string();
    run.stdin_null = tree->find("stdin_null")->as_bool();
    if (const json::Value* cookie = tree->find("cookie_file")) {
      const json::Number& mode = cookie->find("mode")->as_number();
      run.cookie_file = FakeRun::SeenCookieFile{
          cookie->find("path")->as_string(),
          mode.kind() == json::Number::Kind::negative_integer ? -1 : static_cast<int>(mode.u64()),
          cookie->find("text")->as_string()};
    }
    return run;
  }

  TempFolder tools_;
  TempFolder work_;
  ScopedEnv env_;
  std::vector<std::string> steps_;
  int exit_code_ = 0;
};

}  // namespace velmora::test
