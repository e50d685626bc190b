#include "diagnostics/crash_hook.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <exception>
#include <mutex>

#include "core/guarded_task.h"
#include "core/unicode.h"
#include "diagnostics/fixed_buffer.h"
#include "diagnostics/log_format.h"
#include "diagnostics/log_scrub.h"
#include "diagnostics/program_version.h"
#include "diagnostics/raw_file.h"
#include "diagnostics/stack_trace.h"
#include "diagnostics/thread_label.h"

namespace velmora {
namespace {

struct FatalSignal {
  int number;
  const char* name;
};
constexpr FatalSignal fatal_signals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
};
constexpr std::size_t signal_count = std::size(fatal_signals);

std::atomic<CrashRecorder*> hook_recorder{nullptr};
std::terminate_handler previous_terminate = nullptr;
struct sigaction previous_actions[signal_count];

// The thread recording the process's fatal crash (0: none yet) and whether it has finished.
std::atomic<pid_t> fatal_thread{0};
std::atomic<bool> fatal_recorded{false};

// Bounds the whole fatal-signal path: should the C library's unwinder hang, SIGALRM ends it.
constexpr unsigned fatal_path_seconds = 5;

// True when the calling thread is the one to record the fatal crash. Another thread's crash
// waits for that record to be finished; a second crash on the recording thread goes straight on.
bool claim_fatal_record() noexcept {
  const pid_t self = ::gettid();
  pid_t holder = 0;
  if (fatal_thread.compare_exchange_strong(holder, self)) return true;
  if (holder == self) return false;
  const timespec pause{0, 10'000'000};
  for (int i = 0; i < 200 && !fatal_recorded.load(); ++i)
    ::nanosleep(&pause, nullptr);
  return false;
}

[[noreturn]] void on_terminate() noexcept {
  CrashRecorder* recorder = hook_recorder.load();
  if (recorder != nullptr && claim_fatal_record()) {
    record_current_exception(*recorder);
    fatal_recorded.store(true);
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

// JSON string content for the record, written here because the JSON writer allocates. The text
// is valid UTF-8 already.
void append_json_string(FixedBuffer& out, std::string_view text) noexcept {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out.append("\\u00");
          out.push_back("0123456789abcdef"[(c >> 4) & 0xf]);
          out.push_back("0123456789abcdef"[c & 0xf]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// `text` with every byte outside well-formed UTF-8 turned into U+FFFD.
void append_valid_utf8(FixedBuffer& out, std::string_view text) noexcept {
  while (!text.empty()) {
    const std::size_t valid = unicode::utf8_valid_up_to(text);
    out.append(text.substr(0, valid));
    text.remove_prefix(valid);
    if (text.empty()) break;
    out.append("\xEF\xBF\xBD");
    text.remove_prefix(1);
  }
}

std::uint64_t now_unix_ms() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec / 1'000'000);
}

// The fatal-signal record, built in static storage: only one thread ever gets here.
[[gnu::noinline]] void record_fatal_signal(const CrashRecorder& recorder,
                                           const char* signal_name) noexcept {
  static char text_storage[40 * 1024];
  static char scrubbed_storage[40 * 1024];
  static char scratch_a_storage[40 * 1024];
  static char scratch_b_storage[40 * 1024];
  static char valid_storage[48 * 1024];
  static char json_storage[64 * 1024];
  static char line_storage[1024];
  static char path_storage[crash_path_storage];
  static char temp_storage[crash_path_storage];
  FixedBuffer text(text_storage);
  FixedBuffer scrubbed(scrubbed_storage);
  FixedBuffer scratch_a(scratch_a_storage);
  FixedBuffer scratch_b(scratch_b_storage);
  FixedBuffer path(path_storage);
  FixedBuffer temp(temp_storage);
  if (!recorder.record_path(false, path) || !recorder.record_path(true, temp)) return;

  char label_storage[thread_label_storage];
  char message_storage[64];
  FixedBuffer message(message_storage);
  message.append("fatal signal ");
  message.append(signal_name);
  append_crash_head(text, current_thread_label(label_storage), {message.view(), {}});
  const std::optional<std::string_view> profile = profile_folder();
  const std::uint64_t at = now_unix_ms();

  // The log line first: the head alone, scrubbed and on one line.
  scrub_log_text(text.view(), profile, scrubbed, scratch_a, scratch_b);
  flatten_line_breaks(scrubbed.chars());
  FixedBuffer line(line_storage);
  append_log_line(line, static_cast<std::int64_t>(at), "crash", scrubbed.view());
  if (!line.truncated()) recorder.log().append_line_unlocked(line.view());

  text.append("\n\n");
  capture_stack_trace(text, 2);
  scrub_log_text(text.view(), profile, scrubbed, scratch_a, scratch_b);
  FixedBuffer valid(valid_storage);
  append_valid_utf8(valid, scrubbed.view());

  FixedBuffer json(json_storage);
  json.append("{\"at\":");
  append_decimal(json, at);
  json.append(",\"version\":");
  append_json_string(json, program_version());
  json.append(",\"error\":");
  append_json_string(json, unicode::cut_chars(valid.view(), crash_text_max_chars));
  json.push_back('}');
  if (!json.truncated()) replace_file(path.c_str(), temp.c_str(), json.view());
}

// Hands the signal to the handler installed before ours, then lets it end the process.
void pass_on(std::size_t index, int number, siginfo_t* info, void* context) noexcept {
  const struct sigaction& previous = previous_actions[index];
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(number, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(number);
  }
  // The signal stays blocked until this handler returns; then the default action ends the
  // process (a fault that is not raised again by returning is pending from here).
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(number, &default_action, nullptr);
  ::raise(number);
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  std::size_t index = 0;
  while (index + 1 < signal_count && fatal_signals[index].number != number)
    ++index;
  CrashRecorder* recorder = hook_recorder.load();
  if (recorder != nullptr && claim_fatal_record()) {
    ::alarm(fatal_path_seconds);
    record_fatal_signal(*recorder, fatal_signals[index].name);
    fatal_recorded.store(true);
  }
  pass_on(index, number, info, context);
  errno = saved_errno;
}

void install_signal_handlers() noexcept {
  static char alternate_stack[64 * 1024];
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = alternate_stack;
    ours.ss_size = sizeof alternate_stack;
    ::sigaltstack(&ours, nullptr);
  }
  for (std::size_t i = 0; i < signal_count; ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(fatal_signals[i].number, &action, &previous_actions[i]);
  }
}

// The escape recorder of guarded tasks: the hook's recorder, while the program lives on.
void record_escape() noexcept {
  if (CrashRecorder* recorder = hook_recorder.load()) record_current_exception(*recorder);
}

}  // namespace

void install_crash_hook(CrashRecorder& recorder) {
  static std::once_flag installed;
  std::call_once(installed, [&recorder] {
    prepare_stack_trace();
    hook_recorder.store(&recorder);
    set_escape_recorder(record_escape);
    previous_terminate = std::set_terminate(on_terminate);
    install_signal_handlers();
  });
}

}  // namespace velmora
