#include "media/ytdlp_abilities.h"

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <tuple>

namespace velmora {
namespace {

constexpr std::string_view js_runtimes_option = "--js-runtimes";
// --help starts the whole program; a copy that takes longer than this is taken to know nothing.
constexpr std::chrono::seconds help_limit{30};

// One program file as it is now: a replaced or updated file is asked again.
using FileKey = std::tuple<std::string, off_t, std::int64_t, std::int64_t>;

std::optional<FileKey> key_of(const std::filesystem::path& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileKey{program.native(), info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// The answer of a program file, or the one run that is asking it: a second asker waits for that
// run rather than starting its own. None: the copy could not be asked.
using Answer = std::shared_future<std::optional<YtdlpAbilities>>;

struct Remembered {
  std::mutex mutex;
  std::map<FileKey, Answer> answers;
};

Remembered& remembered() {
  static Remembered value;
  return value;
}

std::optional<YtdlpAbilities> ask(const Command& ytdlp) {
  Command command = ytdlp;
  command.args = {"--help"};
  command.out = OutputSink::capture();
  auto result = run_process(command, std::chrono::steady_clock::now() + help_limit);
  // A copy that could not be started or did not end is asked again next time; one that ran and
  // failed knows nothing, and is not asked again while it stays the same file.
  if (!result) return std::nullopt;
  if (!result->status.success()) return YtdlpAbilities{};
  return read_ytdlp_abilities(result->out);
}

}  // namespace

YtdlpAbilities read_ytdlp_abilities(std::string_view help_text) {
  YtdlpAbilities abilities;
  for (std::size_t at = help_text.find(js_runtimes_option); at != std::string_view::npos;
       at = help_text.find(js_runtimes_option, at + 1)) {
    // The option itself, not a longer one that begins with its name.
    const std::size_t end = at + js_runtimes_option.size();
    const bool whole = end == help_text.size() || help_text[end] == ' ' || help_text[end] == '\n' ||
                       help_text[end] == ',' || help_text[end] == '=';
    if (whole) abilities.js_runtimes = true;
  }
  return abilities;
}

YtdlpAbilities ytdlp_abilities(const Command& ytdlp) {
  const std::optional<FileKey> key = key_of(ytdlp.program);
  if (!key) return {};
  Remembered& memory = remembered();
  std::promise<std::optional<YtdlpAbilities>> asking;
  Answer answer;
  bool first = false;
  {
    std::lock_guard lock(memory.mutex);
    auto [it, fresh] = memory.answers.try_emplace(*key);
    if (fresh) it->second = asking.get_future().share();
    answer = it->second;
    first = fresh;
  }
  if (first) {
    // A copy that could not be asked, or a run that threw, is asked again by the next caller;
    // those waiting meanwhile get what this caller gets.
    auto forget = [&] {
      std::lock_guard lock(memory.mutex);
      memory.answers.erase(*key);
    };
    try {
      std::optional<YtdlpAbilities> asked = ask(ytdlp);
      if (!asked) forget();
      asking.set_value(asked);
    } catch (...) {
      forget();
      asking.set_exception(std::current_exception());
    }
  }
  return answer.get().value_or(YtdlpAbilities{});
}

std::vector<std::string> js_runtime_args(const YtdlpAbilities& abilities,
                                         const std::optional<std::filesystem::path>& deno) {
  if (!abilities.js_runtimes || !deno) return {};
  return {std::string(js_runtimes_option), "deno:" + deno->string()};
}

}  // namespace velmora
