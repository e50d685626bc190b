#include "shell/main_thread.h"

#include <glib.h>

#include "core/guarded_task.h"

namespace velmora {

void run_on_main(std::function<void()> work) {
  auto* box = new std::function<void()>(std::move(work));
  // An idle source, not g_main_context_invoke: that one runs at once when called on the main
  // thread, and callers rely on the work running after they return.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        run_guarded(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velmora
