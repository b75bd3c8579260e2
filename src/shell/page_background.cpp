/*
 * Paints the page's opening colour twice: as the web view's background, and through an
 * application-priority CSS rule as the GTK window's.
 */
#include "shell/page_background.h"

#include <string>

namespace velloran::shell {

void paint_page_background(GtkWidget* window, WebKitWebView* view) {
  const std::string colour(kPageBackground);
  GdkRGBA rgba{};
  gdk_rgba_parse(&rgba, colour.c_str());
  webkit_web_view_set_background_color(view, &rgba);

  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider, so this one is dropped.
  g_object_unref(css);
}

}  // namespace velloran::shell
