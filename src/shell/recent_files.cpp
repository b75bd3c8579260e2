#include "shell/recent_files.h"

#include <gtk/gtk.h>

namespace velloran::shell {

namespace {

// GTK records a chosen file once it has read the file's type, on a thread
// of its own, so for a while after a chooser answers this looks for what
// the window recorded.
constexpr guint kLookMilliseconds = 10;
constexpr int kLooks = 500;

int looks_left = 0;

// Takes out every entry that this program registered: none of them
// belongs there.
void take_out_own(GtkRecentManager* recent) {
  const char* own = g_get_application_name();
  GList* items = gtk_recent_manager_get_items(recent);
  for (GList* it = items; it; it = it->next) {
    auto* info = static_cast<GtkRecentInfo*>(it->data);
    if (own && gtk_recent_info_has_application(info, own)) {
      gtk_recent_manager_remove_item(recent, gtk_recent_info_get_uri(info), nullptr);
    }
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
}

gboolean look(gpointer) {
  take_out_own(gtk_recent_manager_get_default());
  return --looks_left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean on_response(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  if (GTK_IS_FILE_CHOOSER(g_value_get_object(&params[0]))) {
    // Ahead of the list's own write when both are due.
    if (looks_left <= 0) g_timeout_add_full(G_PRIORITY_HIGH, kLookMilliseconds, &look, nullptr, nullptr);
    looks_left = kLooks;
  }
  return TRUE;  // stays for every later chooser
}

}  // namespace

void keep_chosen_files_out_of_recent() {
  // The class makes its signals; it is kept for the process's life.
  g_type_class_ref(GTK_TYPE_DIALOG);
  g_signal_add_emission_hook(g_signal_lookup("response", GTK_TYPE_DIALOG), 0, &on_response, nullptr, nullptr);
}

}  // namespace velloran::shell
