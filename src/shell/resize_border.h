#pragma once

// The window has no native frame, so it draws no edges a window manager
// could offer for resizing. Thin strips along the inside of its edges take
// that part: hovering one shows the matching resize cursor, and a press of
// the primary button there hands a resize of that edge to the window
// manager. While the window is maximised or full screen the strips are gone.

#include <gtk/gtk.h>

namespace velloran::shell::detail {

// The depth of the strips, in logical pixels; the last kResizeCornerPixels
// at either end of a strip resize the corner.
inline constexpr int kResizeBorderPixels = 5;
inline constexpr int kResizeCornerPixels = 14;

// Puts the strips over the content of `overlay`, the child of `window`.
void add_resize_border(GtkWindow* window, GtkOverlay* overlay);

}  // namespace velloran::shell::detail
