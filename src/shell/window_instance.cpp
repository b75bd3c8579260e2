#include "shell/window_instance.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "app/data_dir.h"
#include "app/vault_file.h"
#include "shell/config.h"

namespace velloran::shell {

InstanceLock claim_window_instance() {
  const auto data_home = app::roaming_data_dir();
  if (!data_home) return InstanceLock::unavailable("no data folder to keep the lock in");
  if (auto made = app::detail::make_private_directories(*data_home); !made) {
    return InstanceLock::unavailable("cannot create " + data_home->string() + ": " + made.error());
  }
  // A launcher's startup notification goes to the window that will show.
  const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
  return InstanceLock::claim(instance_lock_path(*data_home / app::kDataFolderName),
                             startup_id ? startup_id : "");
}

namespace {

gboolean on_later_start(gint, GIOCondition, gpointer data) {
  auto* lock = static_cast<InstanceLock*>(data);
  const std::optional<std::string> startup_id = lock->take_later_starts();
  if (!startup_id) return G_SOURCE_CONTINUE;
  const std::string label(WindowConfig{}.label);
  bool came_forward = false;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (g_strcmp0(gtk_window_get_role(window), label.c_str()) != 0 ||
        gtk_widget_in_destruction(GTK_WIDGET(window))) {
      continue;
    }
    // The id carries the launch's time, which window managers weigh before
    // they let a window take the focus; setting it also ends the launcher's
    // busy cursor.
    if (!startup_id->empty()) gtk_window_set_startup_id(window, startup_id->c_str());
    gtk_window_present(window);
    came_forward = true;
  }
  g_list_free(windows);
  // Without a window to show, the later start is left waiting until the
  // lock goes, and then opens its own.
  if (came_forward) lock->answer_later_starts();
  return G_SOURCE_CONTINUE;
}

}  // namespace

unsigned raise_on_later_starts(InstanceLock& lock) {
  if (lock.state() != InstanceLock::Claim::Ours || lock.later_starts_fd() < 0) return 0;
  return g_unix_fd_add(lock.later_starts_fd(), G_IO_IN, on_later_start, &lock);
}

void let_go_of_window_instance(InstanceLock& lock, unsigned watch) {
  if (watch != 0) g_source_remove(watch);
  lock.release();
}

}  // namespace velloran::shell
