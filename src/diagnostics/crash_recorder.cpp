/*
 * Turns a crash into a log line and a crash.json file in the log's data folder. A caught exception
 * goes from record_current_exception() through crash_message() to record(), which joins head and
 * trace, scrubs and cuts them, and replaces the file; read() and remove() find it through the same
 * record_path(). The two recording steps swallow what is thrown inside them, because an exception
 * leaving a noexcept function would end the program.
 */
#include "diagnostics/crash_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "core/unicode.h"
#include "diagnostics/log_scrub.h"
#include "diagnostics/program_version.h"
#include "diagnostics/raw_file.h"
#include "diagnostics/stack_trace.h"
#include "diagnostics/thread_label.h"

namespace velmora {
namespace {

// The record keeps 8000 characters of at most 4 bytes, so 32000 bytes; a full trace buffer holds
// 32767, enough to reach that limit before scrubbing.
constexpr std::size_t trace_capacity = 32 * 1024;

}  // namespace

std::string crash_message(std::exception_ptr error) {
  if (!error) return "panic";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {
    // Building a std::string from a null pointer is undefined, and a thrown C string may be null.
    return text != nullptr ? text : "panic";
  } catch (const std::string& text) {
    return text;
  } catch (...) {
  }
  return "panic";
}

CrashRecorder::CrashRecorder(ProgramLog& log, const Clock& clock) : log_(log), clock_(clock) {}

bool CrashRecorder::record_path(bool temp, FixedBuffer& out) const noexcept {
  const std::filesystem::path* folder = log_.folder();
  if (folder == nullptr) return false;
  out.clear();
  out.append(folder->native());
  out.push_back('/');
  out.append(crash_file_name);
  if (temp) {
    out.push_back('.');
    // The thread id keeps two threads that record at once out of each other's file: thread 4711
    // writes "crash.json.4711.tmp".
    append_decimal(out, static_cast<std::uint64_t>(::gettid()));
    out.append(".tmp");
  }
  return !out.truncated();
}

void CrashRecorder::record(const CrashInfo& info) noexcept {
  try {
    std::array<char, thread_label_storage> label_storage;
    std::string head;
    append_crash_head(head, current_thread_label(label_storage), info);

    std::string trace_storage(trace_capacity, '\0');
    FixedBuffer trace(trace_storage);
    capture_stack_trace(trace, 1);
    std::string text = scrub_log_text(head + "\n\n" + std::string(trace.view()));
    text = unicode::decode_utf8_lossy(text);
    // The cut comes last because scrubbing and decoding can both change the length; it counts
    // characters, so no multi-byte sequence is split.
    text.resize(unicode::cut_chars(text, crash_text_max_chars).size());

    // A clock before 1970 gives 0; cast directly, -1 would become 18446744073709551615.
    const auto at = static_cast<std::uint64_t>(std::max<std::int64_t>(clock_.now_unix_ms(), 0));
    log_.write("crash", head, true);

    std::array<char, crash_path_storage> path_storage;
    std::array<char, crash_path_storage> temp_storage;
    FixedBuffer path(path_storage);
    FixedBuffer temp(temp_storage);
    if (!record_path(false, path) || !record_path(true, temp)) return;
    replace_file(path.c_str(), temp.c_str(),
                 write_crash_json({at, std::string(program_version()), std::move(text)}));
  } catch (...) {
    // Out of memory while recording: the crash goes unrecorded, the caller's handling goes on.
  }
}

std::optional<Crash> CrashRecorder::read() const {
  std::array<char, crash_path_storage> path_storage;
  FixedBuffer path(path_storage);
  if (!record_path(false, path)) return std::nullopt;
  auto crash = read_crash_json(read_whole_file(path.c_str()).value_or(std::string()));
  if (!crash) return std::nullopt;
  return std::move(*crash);
}

void CrashRecorder::remove() const noexcept {
  std::array<char, crash_path_storage> path_storage;
  FixedBuffer path(path_storage);
  if (record_path(false, path)) ::unlink(path.c_str());
}

CrashRecorder& crash_recorder() {
  // Left undeleted on purpose, so a crash during static destruction still finds a live recorder.
  static CrashRecorder* const recorder = new CrashRecorder(program_log(), system_clock());
  return *recorder;
}

void record_current_exception(CrashRecorder& recorder) noexcept {
  try {
    const std::string message = crash_message(std::current_exception());
    recorder.record({message, std::nullopt});
  } catch (...) {
  }
}

std::shared_ptr<TaskRuntime> make_guarded_runtime(std::size_t threads, CrashRecorder& recorder) {
  // The runtime's wrapper holds only a reference, so the recorder must outlive the runtime.
  return std::make_shared<TaskRuntime>(
      [&recorder](const std::function<void()>& task) { return run_guarded(task, recorder); },
      threads);
}

void write_crash_report(const CrashInfo& info) noexcept {
  crash_recorder().record(info);
}

}  // namespace velmora
