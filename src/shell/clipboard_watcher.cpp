/*
 * Watches the desktop clipboard with two threads. The main thread only raises a counter at each
 * owner change; the watcher's thread polls that counter and, when it has moved, checks the
 * settings, fetches the text through the main thread and tests it as a link. A link that passes
 * goes to the handover. An exit step of the App stops and joins the thread.
 */
#include "shell/clipboard_watcher.h"

#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "commands/manager_state.h"
#include "core/guarded_task.h"
#include "core/unicode.h"
#include "settings/catch_rules.h"
#include "shell/main_thread.h"

namespace velmora {
namespace {

constexpr std::size_t longest_link = 4095;
// The clipboard's owner may not answer: the change is then given up.
constexpr std::chrono::seconds text_wait{2};

// Owner changes of the desktop's clipboard, counted on the main thread.
std::atomic<std::uint64_t> clipboard_changes{0};

// The clipboard's text, fetched on the main thread; none when it offers none in time.
std::optional<std::string> clipboard_text() {
  // Shared between the waiting thread and the callback, so an answer that comes after the wait was
  // given up still has a live promise to write to.
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = promise->get_future();
  run_on_main([promise] {
    // The C callback can carry only a plain pointer, so the shared pointer travels in a heap box
    // that the callback deletes.
    auto* box = new std::shared_ptr<std::promise<std::optional<std::string>>>(promise);
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          auto* held =
              static_cast<std::shared_ptr<std::promise<std::optional<std::string>>>*>(data);
          (*held)->set_value(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
          delete held;
        },
        box);
  });
  // The two seconds include the time the main thread takes to reach the request.
  if (answer.wait_for(text_wait) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

class Watcher {
 public:
  Watcher(App& app, LinkHandover handover, ClipboardTimings timings)
      : app_(app), handover_(std::move(handover)), timings_(timings) {}

  void run() {
    // Starting from the current count leaves alone what was copied before.
    std::uint64_t seen = clipboard_changes.load();
    while (wait_poll()) {
      std::uint64_t now = clipboard_changes.load();
      // Changes between two polls merge: if the count goes from 3 to 5, there is one examination,
      // of what the clipboard holds by then.
      if (now == seen) continue;
      seen = now;  // examined once, whatever comes of it
      examine();
    }
  }

  void stop() {
    // Set under the mutex the waiting thread checks it with, so the wake-up can't fall between its
    // check and its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    woken_.notify_all();
  }

 private:
  bool wait_poll() {
    std::unique_lock lock(mutex_);
    // True when the poll interval has passed, false once stopping; the predicate absorbs spurious
    // wake-ups.
    return !woken_.wait_for(lock, timings_.poll, [&] { return stopping_; });
  }

  // Runs on the watcher's thread. The setting is tested before the text is requested, so with it
  // off the clipboard is never read.
  void examine() {
    auto manager = app_.states().find<Manager>();
    if (!manager) return;
    Settings settings = manager->snapshot_settings();
    if (!settings.clipboard) return;
    auto text = clipboard_text();
    if (!text) return;
    auto link = clipboard_link_candidate(*text);
    if (!link || app_.window_focused() || *link == last_taken_) return;
    if (!match_catch_rules(settings.catch_rules, *link, std::nullopt, std::nullopt, std::nullopt))
      return;
    // Only this thread touches last_taken_, so it needs no lock.
    last_taken_ = *link;
    open_url_in_window(handover_, *link);
  }

  App& app_;
  const LinkHandover handover_;
  const ClipboardTimings timings_;
  std::string last_taken_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopping_ = false;
};

}  // namespace

std::optional<std::string> clipboard_link_candidate(std::string_view text) {
  std::string_view trimmed = unicode::trim_white_space(text);
  if (trimmed.size() > longest_link) return std::nullopt;
  if (!trimmed.starts_with("https://") && !trimmed.starts_with("http://")) return std::nullopt;
  if (unicode::split_white_space(trimmed).size() != 1) return std::nullopt;
  return std::string(trimmed);
}

std::expected<void, std::string> watch_clipboard(App& app, LinkHandover handover,
                                                 ClipboardTimings timings) {
  g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change",
                   G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer) { ++clipboard_changes; }),
                   nullptr);
  auto watcher = std::make_shared<Watcher>(app, std::move(handover), timings);
  std::thread thread;
  try {
    thread = std::thread(guarded([watcher] { watcher->run(); }));
  } catch (const std::system_error& error) {
    return std::unexpected(std::string("The clipboard watcher can't start: ") + error.what());
  }
  // A std::thread can't be copied; holding it through a shared pointer keeps the exit step
  // copyable, as a std::function requires.
  auto held = std::make_shared<std::thread>(std::move(thread));
  app.on_exit([watcher, held] {
    // Stop must come first, or the join would wait forever. An examination under way is still
    // finished, including its wait for the text.
    watcher->stop();
    held->join();
  });
  return {};
}

}  // namespace velmora
