/*
 * Lets a worker thread ask for a file or folder through GTK's native dialogs and wait for the
 * result. The worker registers an answer object, posts the building of the dialog to the main
 * thread and blocks; the dialog's response, or a general close, fills the answer and wakes it. A
 * dismissed dialog, a closed service and a call from the main thread all come back as no path. The
 * list of open answers and the closed flag share one mutex, and each answer has its own.
 */
#include "shell/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/main_thread.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using Kind = GtkFileDialogs::Kind;

const char* title_of(Kind kind) {
  switch (kind) {
    case Kind::save:
      return "Save";
    case Kind::open:
      return "Open";
    case Kind::folder:
      return "Choose a folder";
  }
  return "";
}

GtkFileChooserAction action_of(Kind kind) {
  switch (kind) {
    case Kind::save:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case Kind::open:
      return GTK_FILE_CHOOSER_ACTION_OPEN;
    case Kind::folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// "*.[tT][xX][tT]": file names match whatever the letters' case.
std::string extension_pattern(const std::string& extension) {
  std::string pattern = "*.";
  // Only letters become a bracket pair; other characters are copied, so "7z" gives "*.7[zZ]".
  for (char c : extension) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileTypeFilter>& filters) {
  for (const FileTypeFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    }
    // The new filter's reference is floating and the chooser takes it over, so nothing is freed
    // here.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// Carries the shared answer through the signal's plain data pointer; on_response deletes it.
struct Shown {
  std::shared_ptr<GtkFileDialogs::Answer> answer;
};

// Gives the chosen path, or none when the dialog was dismissed or the choice has no local path. It
// also releases what show_native allocated, so it must run once per dialog.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  std::optional<fs::path> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
      if (char* local = g_file_get_path(file)) {
        path = fs::path(local);
        g_free(local);
      }
      g_object_unref(file);
    }
  }
  shown->answer->give(std::move(path));
  delete shown;
  // A native dialog is not owned by the toolkit: the reference from its creation is held until
  // this point and dropped here.
  g_object_unref(dialog);
}

// On the main thread: builds the dialog and shows it; the answer comes through on_response.
void show_native(Kind kind, const FileDialogRequest& request, GtkWindow* parent,
                 std::shared_ptr<GtkFileDialogs::Answer> answer) {
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title_of(kind), parent, action_of(kind), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // File type filters make no sense when only folders can be chosen.
  if (kind != Kind::folder) add_filters(chooser, request.filters);
  if (kind == Kind::save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.proposed_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
    }
  }
  if (request.start_folder) {
    gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // Connected before the dialog is shown, so no response can be missed.
  g_signal_connect(native, "response", G_CALLBACK(on_response), new Shown{std::move(answer)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

// The first answer wins. After close_all() has given none, a later response from the dialog still
// on screen changes nothing.
void GtkFileDialogs::Answer::give(std::optional<fs::path> path) {
  std::lock_guard lock(mutex_);
  if (done_) return;
  done_ = true;
  path_ = std::move(path);
  given_.notify_all();
}

std::optional<fs::path> GtkFileDialogs::Answer::wait() {
  std::unique_lock lock(mutex_);
  // The predicate also covers an answer given before the wait began.
  given_.wait(lock, [this] { return done_; });
  return path_;
}

std::optional<fs::path> GtkFileDialogs::save_file(const FileDialogRequest& request) {
  return show(Kind::save, request);
}

std::optional<fs::path> GtkFileDialogs::open_file(const FileDialogRequest& request) {
  return show(Kind::open, request);
}

std::optional<fs::path> GtkFileDialogs::choose_folder(const FileDialogRequest& request) {
  return show(Kind::folder, request);
}

// Setting the flag and taking the list happen under one lock, so a concurrent show() is either in
// the list and gets its answer, or sees the flag and returns. The answers are given after the lock
// is released, since the woken threads need it to finish.
void GtkFileDialogs::close_all() {
  std::vector<std::shared_ptr<Answer>> open;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    open.swap(open_);
  }
  for (const auto& answer : open)
    answer->give(std::nullopt);
}

std::optional<fs::path> GtkFileDialogs::show(Kind kind, const FileDialogRequest& request) {
  // On the main thread the wait would block the very loop that has to show the dialog and deliver
  // its response, so the call returns at once.
  if (g_main_context_is_owner(g_main_context_default())) return std::nullopt;
  auto answer = std::make_shared<Answer>();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::nullopt;
    open_.push_back(answer);
  }
  // The request is copied because close_all() can end the wait, and with it this call, before the
  // main thread gets to the step. The step also uses this object, which must still exist then. The
  // parent window is asked for on the main thread.
  run_on_main([this, kind, request, answer] { show_native(kind, request, parent_(), answer); });
  std::optional<fs::path> path = answer->wait();
  std::lock_guard lock(mutex_);
  // After close_all() the list is already empty, and this removes nothing.
  std::erase(open_, answer);
  return path;
}

}  // namespace velmora
