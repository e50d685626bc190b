#pragma once
// The fake yt-dlp (fake_ytdlp.cpp) set up for one test: a tools folder holding
// yt-dlp/yt-dlp.exe as a link to the fake, VELMORA_BIN_DIR pointing at it and
// VELMORA_FAKE_YTDLP_SCENARIO at a scenario file that the builder calls rewrite. Each run of
// the fake leaves a record of its arguments, environment and cookie file, read back with
// runs(). For media jobs the fake streams progress and file lines and writes real media files
// that it makes with Debian's ffmpeg; use_media_tools() puts Debian's ffmpeg and ffprobe into
// the tools folder for the job's own sound-track check. Environment variables are process-wide:
// make the object before any thread that starts tools, and let it go after they have ended.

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
#include "core/process.h"
#include "support/proc_file.h"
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
  const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Polls `done` until it holds or `timeout` has passed.
template <class Done>
bool wait_until_for(std::chrono::milliseconds timeout, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Polls `done` until it holds or 10 s have passed.
template <class Done>
bool wait_until(Done done) {
  return wait_until_for(std::chrono::seconds(10), std::move(done));
}

// How the fake fetches one file: in `chunks` pieces, `pause` apart; with `stop_after` it
// stalls after that many pieces (until killed).
struct DownloadPace {
  std::uint64_t chunks = 4;
  std::chrono::milliseconds pause{0};
  std::optional<std::uint64_t> stop_after;
};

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
  // Runs a program (ffmpeg) as yt-dlp runs its helpers, in the fake's process group.
  FakeYtdlp& run(const std::vector<std::string>& argv) { return step("run", argv); }
  // Fetches `from` into `to` with progress lines, as yt-dlp fetches one format.
  FakeYtdlp& download(const std::filesystem::path& from, const std::filesystem::path& to,
                      DownloadPace pace = {}) {
    return written_step("download", [&](json::Writer& w) {
      w.begin_object().field("from", from.string()).field("to", to.string());
      w.field("chunks", pace.chunks)
          .field("pause_ms", static_cast<std::uint64_t>(pace.pause.count()));
      if (pace.stop_after) w.field("stop_after", *pace.stop_after);
      w.end_object();
    });
  }
  FakeYtdlp& remove(const std::filesystem::path& file) { return step("remove", file.string()); }
  // A post-processor's start: "VLPP {"status":"started","postprocessor":<name>}".
  FakeYtdlp& postprocess(std::string_view postprocessor) {
    json::Writer w;
    w.begin_object().field("status", "started").field("postprocessor", postprocessor).end_object();
    return print("VLPP " + w.take() + "\n");
  }
  // The finished file: "VLFILE <path as JSON>".
  FakeYtdlp& finished_file(const std::filesystem::path& file) {
    json::Writer w;
    w.value(file.string());
    return print("VLFILE " + w.take() + "\n");
  }
  FakeYtdlp& exit_with(int code) {
    current().exit_code = code;
    write();
    return *this;
  }
  // The steps and the exit code given next are for the runs of `link` only (with
  // "--playlist-items" `item`, or without it when none); every other run keeps doing what the
  // steps given before on_link() say. Given again for the same link and item, the next steps
  // follow the ones it has; on_every_link() turns back to the other runs.
  FakeYtdlp& on_link(std::string_view link, std::optional<std::uint32_t> item = std::nullopt) {
    auto found = std::ranges::find_if(
        scripts_, [&](const Script& script) { return script.link == link && script.item == item; });
    if (found == scripts_.end()) {
      scripts_.push_back({std::string(link), item, {}, 0});
      found = scripts_.end() - 1;
    }
    current_ = static_cast<std::size_t>(found - scripts_.begin());
    write();
    return *this;
  }
  FakeYtdlp& on_every_link() {
    current_ = 0;
    return *this;
  }
  // Forgets the steps and the exit code of the chosen runs.
  void clear() {
    current().steps.clear();
    current().exit_code = 0;
    write();
  }
  // Forgets every link's steps too.
  void clear_all() {
    scripts_.assign(1, Script{});
    current_ = 0;
    write();
  }

  // Debian's ffmpeg and ffprobe as the tools folder's ffmpeg.exe and ffprobe.exe.
  void use_media_tools() {
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
      std::filesystem::create_symlink(system_tool(tool), tools_ / (std::string(tool) + ".exe"));
    }
  }

  // A program found on PATH; fails the test when it is missing.
  static std::filesystem::path system_tool(std::string_view name) {
    auto found = find_program_on_path(name);
    if (!found) ADD_FAILURE() << name << " is not installed";
    return found.value_or(std::filesystem::path("/usr/bin") / name);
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
    return written_step(kind, [&](json::Writer& w) { w.value(value); });
  }
  template <class WriteValue>
  FakeYtdlp& written_step(std::string_view kind, WriteValue write_value) {
    json::Writer w;
    w.begin_object().key(kind);
    write_value(w);
    w.end_object();
    current().steps.push_back(w.take());
    write();
    return *this;
  }

  // What the runs of one link (or, the first, every other run) do.
  struct Script {
    std::optional<std::string> link;
    std::optional<std::uint32_t> item;
    std::vector<std::string> steps;  // each as its JSON text
    int exit_code = 0;
  };

  Script& current() { return scripts_[current_]; }

  // `"steps":[...],"exit":n` of one script.
  static std::string script_members(const Script& script) {
    std::string text = "\"steps\":[";
    for (std::size_t i = 0; i < script.steps.size(); ++i)
      text += (i ? "," : "") + script.steps[i];
    return text + "],\"exit\":" + std::to_string(script.exit_code);
  }

  void write() const {
    std::string text = "{" + script_members(scripts_.front()) + ",\"answers\":[";
    for (std::size_t i = 1; i < scripts_.size(); ++i) {
      json::Writer target;
      target.begin_object().field("link", *scripts_[i].link);
      if (scripts_[i].item) target.field("item", *scripts_[i].item);
      target.end_object();
      const std::string opening = target.take();
      text += (i > 1 ? "," : "") + opening.substr(0, opening.size() - 1) + "," +
              script_members(scripts_[i]) + "}";
    }
    json::Writer rest;
    rest.begin_object().field("record_dir", records().string()).end_object();
    text += "]," + rest.text().substr(1);
    // Whole or not at all: a run that starts meanwhile reads the old scenario or the new one.
    const std::filesystem::path temporary = scenario_path().string() + ".tmp";
    write_whole_file(temporary, text);
    std::filesystem::rename(temporary, scenario_path());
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
  std::vector<Script> scripts_ = std::vector<Script>(1);
  std::size_t current_ = 0;
};

}  // namespace velmora::test
