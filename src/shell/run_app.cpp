#include "shell/run_app.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <system_error>
#include <thread>

#include "app/app_context.h"
#include "app/command_line.h"
#include "app/instance_handover.h"
#include "app/setup.h"
#include "app/startup_trace.h"
#include "core/guarded_task.h"
#include "core/task_runtime.h"
#include "diagnostics/crash_hook.h"
#include "diagnostics/crash_recorder.h"
#include "platform/heap_settings.h"
#include "shell/app.h"
#include "shell/app_services.h"

namespace velmora {
namespace {

// The code of a process whose main thread ended in a panic.
constexpr int panic_exit_code = 101;
constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;
constexpr std::string_view build_failure = "error while building Velmora: ";
constexpr std::string_view setup_failure = "Failed to setup app: ";

// A start that can't go on: one line for whoever started the program, then the panic of `stage`
// and `reason` recorded for the next start to find (where the data folder is known by then).
[[noreturn]] void fail_start(std::string_view stage, std::string_view reason,
                             std::source_location where = std::source_location::current()) {
  print_line(stderr, fmt::format("Velmora couldn't start: {}", reason));
  write_crash_report(
      CrashInfo{fmt::format("{}{}", stage, reason), CrashSite{where.file_name(), where.line()}});
  std::_Exit(panic_exit_code);
}

struct ContextBuild {
  std::optional<AppContext> context;
};

void* build_context(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  run_guarded([build] { build->context = generate_app_context(); });
  return nullptr;
}

// The configuration, built on a thread with a large stack that is joined at once.
AppContext create_context_on_thread() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_thread_stack);
  ContextBuild build;
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, build_context, &build);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    fail_start("unable to create thread with 8MiB stack: ", std::strerror(error));
  }
  pthread_join(thread, nullptr);
  if (!build.context) {
    print_line(stderr, "The generated application configuration panicked during its creation.");
    std::_Exit(panic_exit_code);
  }
  return std::move(*build.context);
}

int run_phase_two(std::span<const std::string_view> args, std::optional<ipc::Add> link,
                  std::shared_ptr<TaskRuntime> runtime) {
  trace_startup_moment("main");
  install_crash_hook();
  apply_heap_settings();
  AppContext context = create_context_on_thread();

  // The toolkit sees none of our arguments: they are ours alone.
  int toolkit_argc = 1;
  char program[] = "velmora";
  char* toolkit_argv_storage[] = {program, nullptr};
  char** toolkit_argv = toolkit_argv_storage;
  if (!gtk_init_check(&toolkit_argc, &toolkit_argv)) {
    fail_start(build_failure, "the display can't be opened");
  }
  trace_startup_moment("toolkit-ready");
  auto app = std::make_unique<App>(std::move(context), std::move(runtime));
  const SetupServices services = setup_services(*app);
  // Set-up's first part (the lock, the pipe's socket, the store's read) runs on a thread of its
  // own while the window and the web view are built and the web view starts its processes; the
  // rest waits for it and runs on the loop's first turn. Without a thread to spare it runs here,
  // after the build.
  std::optional<std::expected<SetupStart, std::string>> start;
  auto begin = [&] {
    start = begin_setup(services, link);
    trace_startup_moment("store-read");
  };
  std::optional<std::thread> reading;
  try {
    reading.emplace(begin);
  } catch (const std::system_error&) {
  }
  if (auto built = app->build(); !built) fail_start(build_failure, built.error());
  trace_startup_moment("window-built");
  if (reading) {
    reading->join();
  } else {
    begin();
  }
  if (!*start) fail_start(setup_failure, start->error());
  if (auto handed_over = (*start)->handed_over) {
    app.release();  // as at the end of a run: the hand-over's tasks may still reach it
    return *handed_over;
  }

  struct SetupCall {
    const SetupServices& services;
    std::optional<SetupStart> start;
    std::optional<ipc::Add> link;
    std::span<const std::string_view> args;
  } setup{services, std::move(**start), std::move(link), args};
  // The rest of set-up runs on the loop's first turn, before anything else the loop handles.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<SetupCall*>(data);
        auto result = finish_setup(call->services, std::move(*std::exchange(call->start, {})),
                                   std::exchange(call->link, std::nullopt), call->args);
        if (!result) fail_start(setup_failure, result.error());
        trace_startup_moment("set-up-done");
        return G_SOURCE_REMOVE;
      },
      &setup, nullptr);
  int code = app->run();
  // The App lives as long as the process: tasks may still reach it while the process ends.
  app.release();
  return code;
}

}  // namespace

int run_app(std::span<const std::string_view> args) {
  CommandLine command_line =
      parse_command_line(args.subspan(std::min<std::size_t>(1, args.size())));
  if (auto* wrong = std::get_if<WrongArguments>(&command_line)) {
    print_line(stderr, wrong->message);
    return 2;
  }
  if (std::holds_alternative<HelpAsked>(command_line)) {
    print_line(stdout, usage_text);
    return 0;
  }
  // The program's one task runtime comes into being here: the hand-off is its first user.
  auto runtime = make_guarded_runtime();
  std::optional<ipc::Add> link;
  if (auto* given = std::get_if<LinkGiven>(&command_line))
    link = ipc::Add{1, given->url, given->folder, given->start};
  if (auto code = hand_over_to_running_instance(*runtime, link)) return *code;
  return run_phase_two(args, std::move(link), std::move(runtime));
}

}  // namespace velmora
