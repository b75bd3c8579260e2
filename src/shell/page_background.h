#pragma once

// The colour the page opens on, the middle of its start screens' gradient.
// The window and the view paint it from their first frame until the page
// paints its own, so that no blank light window shows while the web process
// starts; the page's own boot style uses the same colour.

#include <webkit2/webkit2.h>

#include <string_view>

namespace velloran::shell {

inline constexpr std::string_view kPageBackground = "#16213e";

void paint_page_background(GtkWidget* window, WebKitWebView* view);

}  // namespace velloran::shell
