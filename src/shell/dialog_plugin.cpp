// Native file choosers for the page's backup flows. Each runs without a
// nested main loop: the answer is sent from the chooser's "response".

#include <filesystem>

#include "shell/plugin.h"
#include "shell/window.h"

namespace velloran::shell {

namespace {

// Returns "" when the key is missing or its value is not a string, so callers only need to test
// for emptiness.
std::string string_option(const nlohmann::json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// GTK 3 patterns are case-sensitive; "vault" must also match "BACKUP.VAULT".
std::string extension_pattern(const std::string& extension) {
  // A lone "*" passes through unchanged so that a filter can show every file.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // Example: "vault" becomes "*.[vV][aA][uU][lL][tT]".
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
  auto filters = options.find("filters");
  // Without a "filters" array nothing is added. Entries that are not objects are skipped, and a
  // filter with no string extensions is still added under its name.
  if (filters == options.end() || !filters->is_array()) return;
  for (const auto& filter : *filters) {
    if (!filter.is_object()) continue;
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, string_option(filter, "name").c_str());
    if (auto extensions = filter.find("extensions"); extensions != filter.end() && extensions->is_array()) {
      for (const auto& extension : *extensions) {
        if (extension.is_string()) {
          gtk_file_filter_add_pattern(file_filter, extension_pattern(extension.get<std::string>()).c_str());
        }
      }
    }
    gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
  }
}

// "name.vault" proposes a name; an absolute path proposes its folder (and
// its name, unless it is a folder itself).
void apply_default_path(GtkFileChooser* chooser, const std::string& default_path) {
  // With no default, the chooser opens in the home folder and proposes no name.
  if (default_path.empty()) {
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    return;
  }
  const std::filesystem::path path(default_path);
  std::error_code error;
  // The error_code overload makes an unreadable path count as "not a folder" instead of throwing.
  if (path.is_absolute() && std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  // Example: "/tmp/a.vault" opens /tmp and proposes "a.vault". The relative name "a.vault" opens
  // the home folder and proposes the same name.
  gtk_file_chooser_set_current_folder(chooser,
                                      path.is_absolute() ? path.parent_path().c_str() : g_get_home_dir());
  gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

// Shows a modal open or save chooser over the window and returns at once. `respond` later receives
// the chosen path as a JSON string, or null.
void run_chooser(Window& window, GtkFileChooserAction action, const nlohmann::json& options,
                 app::Responder respond) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  std::string title = string_option(options, "title");
  if (title.empty()) title = saving ? "Save File" : "Open File";
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title.c_str(), window.gtk_window(), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                  saving ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Limiting the chooser to local files lets gtk_file_chooser_get_filename give a plain path.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options);
  if (saving) {
    // Open choosers use only the title and filters from the options.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    apply_default_path(chooser, string_option(options, "defaultPath"));
  }

  // The responder moves to the heap so that both callbacks can reach it; the destroy notify below
  // deletes it.
  auto* pending = new app::Responder(std::move(respond));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        auto* respond = static_cast<app::Responder*>(data);
        // Cancel, closing the dialog, or an accept that yields no file name all answer JSON null.
        std::string answer = "null";
        if (response == GTK_RESPONSE_ACCEPT) {
          if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            // The replace error handler keeps a file name that is not valid UTF-8 from throwing;
            // its bad bytes become replacement characters.
            answer = nlohmann::json(file).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            g_free(file);
          }
        }
        // std::exchange empties the responder before calling it, so the destroy notify finds it
        // empty and does not answer a second time.
        if (*respond) {
          std::exchange(*respond, nullptr)(app::Reply::success(std::move(answer)));
        }
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      pending,
      +[](gpointer data, GClosure*) {
        auto* respond = static_cast<app::Responder*>(data);
        // Destroyed without an answer (the window went first): settle anyway.
        if (*respond) (*respond)(app::Reply::success("null"));
        delete respond;
      },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

}  // namespace

// Any operation other than "save" opens a chooser for opening. A missing or non-object "options"
// is treated as an empty object.
Plugin dialog_plugin() {
  return {"dialog",
          {},
          [](Window& window, std::string_view operation, const nlohmann::json& args, app::Responder respond) {
            const auto options_it = args.find("options");
            const nlohmann::json options =
                options_it != args.end() && options_it->is_object() ? *options_it : nlohmann::json::object();
            run_chooser(window,
                        operation == "save" ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                        options, std::move(respond));
          }};
}

}  // namespace velloran::shell
