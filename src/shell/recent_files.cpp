#include "shell/recent_files.h"

#include <gtk/gtk.h>

namespace velloran::shell {

namespace {

// Takes out every entry that this program registered: none of them
// belongs there.
void take_out_own(GtkRecentManager* recent) {
  const char* own = g_get_application_name();
  if (!own) return;
  GList* items = gtk_recent_manager_get_items(recent);
  for (GList* it = items; it; it = it->next) {
    auto* info = static_cast<GtkRecentInfo*>(it->data);
    if (gtk_recent_info_has_application(info, own)) {
      gtk_recent_manager_remove_item(recent, gtk_recent_info_get_uri(info), nullptr);
    }
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
}

// An emission hook runs ahead of the signal's class handler, which is what
// writes the list: whenever and however late the chooser's entry came, it is
// gone before the list is written.
gboolean on_changed(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  take_out_own(GTK_RECENT_MANAGER(g_value_get_object(&params[0])));
  return TRUE;  // stays for every later change
}

}  // namespace

void keep_chosen_files_out_of_recent() {
  // The class makes its signals; it is kept for the process's life.
  g_type_class_ref(GTK_TYPE_RECENT_MANAGER);
  g_signal_add_emission_hook(g_signal_lookup("changed", GTK_TYPE_RECENT_MANAGER), 0, &on_changed, nullptr,
                             nullptr);
}

}  // namespace velloran::shell
