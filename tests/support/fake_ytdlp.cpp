// Stands in for yt-dlp in tests. The file named by VELMORA_FAKE_YTDLP_SCENARIO says what a run
// does, as a JSON object:
//
//   "record_dir"  each run first writes what it was given to run-<nanoseconds>-<pid>.json there:
//                 {"pid", "pgid", "args": [...], "env": {...}, "stdin_null": bool,
//                  "cookie_file": {"path", "mode", "text"} when "--cookies" was given}
//   "steps"       done in order, each an object with one key:
//                 {"out": text}        written to standard output
//                 {"out_file": path}   the file's bytes written to standard output
//                 {"err": text}        written to standard error
//                 {"grandchild": path} a child of its own that writes its pid to `path`
//                                      and sleeps until killed, holding both outputs open
//                 {"sleep_ms": n}      a pause
//                 {"stall": true}      sleeps until killed
//                 {"run": [program, args...]}
//                                      runs a program (ffmpeg, say) as a child in the fake's
//                                      process group, outputs discarded, and waits for it; a
//                                      failure ends the fake with 92
//                 {"download": {"from": path, "to": path, "chunks": n, "pause_ms": n,
//                               "stop_after": n}}
//                                      copies `from` to `to` as yt-dlp fetches a file: the
//                                      data grows in `to`.part (continued when it is there
//                                      already), `to`.ytdl lies beside it meanwhile, and a
//                                      "VLDL " line follows each of the `chunks` pieces, then
//                                      a "finished" one once `to` is complete; with
//                                      "stop_after" it stalls after that many pieces
//                 {"remove": path}     deletes a file
//   "exit"        the exit code at the end (0 when absent)
//   "answers"     runs for particular links do something else: a list of
//                 {"link": text, "item": n, "steps": [...], "exit": n}; the first whose
//                 "link" is the run's link (the argument after "--") and whose "item" is the
//                 run's "--playlist-items" (both absent, or equal) takes the place of the
//                 top-level "steps" and "exit"
//   "cases"       runs that differ by their arguments: [{"when": [[arg, ...], ...], "steps": [...],
//                 "exit": n}, ...]; the first case each of whose argument runs stands in the
//                 arguments, in order, gives the steps and the exit code in place of the ones
//                 above
//
// Like yt-dlp, a run writes into the folder given with "-P". When that is a download's folder of
// its own (".velmora-..."), every path in the steps that lies in its parent (the download's
// folder, where the scenarios name their files) is taken as the same name in the folder itself.
//
// Without the variable it prints a version line and exits 0. Asked for "--help" alone, it
// answers as a current yt-dlp does (its options include "--js-runtimes") without recording the
// run, since every copy in use is asked that once.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/json/parser.h"
#include "core/json/writer.h"

extern char** environ;

namespace {

using velmora::json::Value;
using velmora::json::Writer;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_atomically(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::rename(temporary.c_str(), path.c_str());
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool stdin_is_null() {
  struct stat in {};
  struct stat null {};
  return ::fstat(0, &in) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) &&
         in.st_rdev == null.st_rdev;
}

void write_cookie_file(Writer& w, int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) != "--cookies") continue;
    struct stat info {};
    const bool found = ::lstat(argv[i + 1], &info) == 0;
    w.key("cookie_file").begin_object();
    w.field("path", argv[i + 1]);
    w.field("mode", found ? static_cast<int>(info.st_mode & 07777) : -1);
    w.field("text", read_file(argv[i + 1]));
    w.end_object();
    return;
  }
}

void record_run(const std::string& dir, int argc, char** argv) {
  Writer w;
  w.begin_object();
  w.field("pid", static_cast<long>(::getpid()));
  w.field("pgid", static_cast<long>(::getpgrp()));
  w.key("args").begin_array();
  for (int i = 1; i < argc; ++i)
    w.value(argv[i]);
  w.end_array();
  w.key("env").begin_object();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    w.field(text.substr(0, eq), text.substr(eq + 1));
  }
  w.end_object();
  w.field("stdin_null", stdin_is_null());
  write_cookie_file(w, argc, argv);
  w.end_object();
  const auto stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  write_atomically(
      dir + "/run-" + std::to_string(stamp) + "-" + std::to_string(::getpid()) + ".json", w.text());
}

// The download's folder and its own folder, both ending in "/"; empty: paths stay as given.
std::string own_folder_parent;
std::string own_folder;

void find_own_folder(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) != "-P") continue;
    const std::string folder = argv[i + 1];
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder.compare(slash + 1, 9, ".velmora-") != 0) return;
    own_folder_parent = folder.substr(0, slash + 1);
    own_folder = folder + "/";
  }
}

std::string in_own_folder(std::string text) {
  if (own_folder.empty()) return text;
  for (std::size_t at = text.find(own_folder_parent); at != std::string::npos;
       at = text.find(own_folder_parent, at + own_folder.size())) {
    if (text.compare(at, own_folder.size(), own_folder) == 0) continue;
    text.replace(at, own_folder_parent.size(), own_folder);
  }
  return text;
}

[[noreturn]] void sleep_until_killed() {
  while (true)
    ::pause();
}

void spawn_grandchild(const std::string& pid_file) {
  const pid_t pid = ::fork();
  if (pid != 0) return;
  write_atomically(pid_file, std::to_string(::getpid()));
  sleep_until_killed();
}

[[noreturn]] void fail(int code, const std::string& text) {
  std::fprintf(stderr, "fake yt-dlp: %s\n", text.c_str());
  std::exit(code);
}

// yt-dlp runs ffmpeg as a child of its own: a kill of yt-dlp's process group reaches it.
void run_program(const Value& argv_value) {
  std::vector<std::string> texts;
  for (const Value& arg : argv_value.as_array())
    texts.push_back(in_own_folder(arg.as_string()));
  std::vector<char*> argv;
  for (std::string& text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(92, texts.front() + " failed");
}

std::uint64_t file_size(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void progress_line(std::string_view status, std::uint64_t done, std::uint64_t total,
                   const std::string& file) {
  Writer w;
  w.begin_object()
      .field("status", status)
      .field("downloaded_bytes", done)
      .field("total_bytes", total)
      .field("total_bytes_estimate", nullptr)
      .field("speed", 1048576.0)
      .field("eta", (total - done) / 1048576)
      .field("filename", file)
      .end_object();
  write_all(1, "VLDL " + w.text() + "\n");
}

void download(const Value& fetch) {
  const std::string data = read_file(fetch.find("from")->as_string());
  const std::string to = in_own_folder(fetch.find("to")->as_string());
  const std::string part = to + ".part";
  const std::uint64_t chunks = std::max<std::uint64_t>(fetch.find("chunks")->as_number().u64(), 1);
  const Value* pause = fetch.find("pause_ms");
  const Value* stop_after = fetch.find("stop_after");
  write_atomically(to + ".ytdl", "{\"downloader\": {\"current_fragment\": {\"index\": 0}}}");
  const std::uint64_t total = data.size();
  const std::uint64_t piece = (total + chunks - 1) / chunks;
  std::uint64_t done = std::min<std::uint64_t>(file_size(part), total);
  std::ofstream out(part, std::ios::binary | std::ios::app);
  progress_line("downloading", done, total, to);
  for (std::uint64_t written = 0; done < total; ++written) {
    if (stop_after && written == stop_after->as_number().u64()) sleep_until_killed();
    if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(pause->as_number().u64()));
    const std::uint64_t n = std::min(piece, total - done);
    out.write(data.data() + done, static_cast<std::streamsize>(n));
    out.flush();
    done += n;
    progress_line("downloading", done, total, to);
  }
  out.close();
  std::rename(part.c_str(), to.c_str());
  std::remove((to + ".ytdl").c_str());
  progress_line("finished", total, total, to);
}

void run_step(const velmora::json::Member& step) {
  const Value& v = step.value;
  if (step.key == "out") {
    write_all(1, in_own_folder(v.as_string()));
  } else if (step.key == "out_file") {
    write_all(1, read_file(v.as_string()));
  } else if (step.key == "err") {
    write_all(2, v.as_string());
  } else if (step.key == "grandchild") {
    spawn_grandchild(v.as_string());
  } else if (step.key == "sleep_ms") {
    std::this_thread::sleep_for(std::chrono::milliseconds(v.as_number().u64()));
  } else if (step.key == "stall") {
    sleep_until_killed();
  } else if (step.key == "run") {
    run_program(v);
  } else if (step.key == "download") {
    download(v);
  } else if (step.key == "remove") {
    std::remove(in_own_folder(v.as_string()).c_str());
  } else {
    fail(90, "unknown step " + step.key);
  }
}

using Args = std::vector<std::string_view>;

// True when `run` stands in `args` as one piece.
bool holds_run(const Args& args, const Value& run) {
  Args words;
  for (const Value& word : run.as_array())
    words.push_back(word.as_string());
  return std::ranges::search(args, words).begin() != args.end();
}

// The case the arguments pick, else the scenario itself.
const Value& chosen_case(const Value& scenario, const Args& args) {
  const Value* cases = scenario.find("cases");
  if (cases == nullptr) return scenario;
  for (const Value& candidate : cases->as_array()) {
    const auto& runs = candidate.find("when")->as_array();
    if (std::ranges::all_of(runs, [&](const Value& run) { return holds_run(args, run); }))
      return candidate;
  }
  return scenario;
}

}  // namespace

// The run's link (after "--") and "--playlist-items" value, as the scenario's answers name them.
struct RunTarget {
  std::string link;
  std::string item;  // empty: none
};

RunTarget run_target(int argc, char** argv) {
  RunTarget target;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--" && i + 1 < argc) target.link = argv[i + 1];
    if (arg == "--playlist-items" && i + 1 < argc) target.item = argv[i + 1];
  }
  return target;
}

// The answer for this run's link, else the scenario itself.
const Value& script_for(const Value& scenario, const RunTarget& target) {
  const Value* answers = scenario.find("answers");
  if (answers == nullptr) return scenario;
  for (const Value& answer : answers->as_array()) {
    const Value* item = answer.find("item");
    const std::string wanted_item = item ? std::to_string(item->as_number().u64()) : "";
    if (answer.find("link")->as_string() == target.link && wanted_item == target.item)
      return answer;
  }
  return scenario;
}

int main(int argc, char** argv) {
  const char* scenario_path = std::getenv("VELMORA_FAKE_YTDLP_SCENARIO");
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::puts(
        "Usage: yt-dlp [OPTIONS] URL [URL...]\n\nOptions:\n"
        "    --js-runtimes RUNTIMES          Additional JavaScript runtime to enable");
    return 0;
  }
  if (scenario_path == nullptr) {
    std::puts("2025.01.01");
    return 0;
  }
  auto scenario = velmora::json::parse(read_file(scenario_path));
  if (!scenario || !scenario->is_object()) {
    std::fprintf(stderr, "fake yt-dlp: unreadable scenario %s\n", scenario_path);
    return 91;
  }
  if (const Value* dir = scenario->find("record_dir")) record_run(dir->as_string(), argc, argv);
  find_own_folder(argc, argv);
  const Value& script =
      chosen_case(script_for(*scenario, run_target(argc, argv)), Args(argv + 1, argv + argc));
  if (const Value* steps = script.find("steps")) {
    for (const Value& step : steps->as_array()) {
      for (const velmora::json::Member& member : step.as_object())
        run_step(member);
    }
  }
  const Value* code = script.find("exit");
  return code ? static_cast<int>(code->as_number().u64()) : 0;
}
