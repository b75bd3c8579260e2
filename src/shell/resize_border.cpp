/*
 * Lays four input-only event boxes over the window's content, one along each edge, each with a
 * Strip record that its box owns. Motion and entry find the edge under the pointer with edge_at
 * and set its cursor only when that edge changes. A primary press hands the edge to
 * gtk_window_begin_resize_drag. A window-state handler hides the boxes while the window is
 * maximised or full screen, and unmapping forgets the shown cursor so that it is set again later.
 */
#include "shell/resize_border.h"

#include <array>

namespace velloran::shell::detail {

namespace {

enum class Side { Top, Bottom, Left, Right };

constexpr std::array<Side, 4> kSides{Side::Top, Side::Bottom, Side::Left, Side::Right};

// The edge a point of a strip resizes: the strip's own, or a corner near
// either end of it.
GdkWindowEdge edge_at(Side side, GtkWidget* strip, double x, double y) {
  const int width = gtk_widget_get_allocated_width(strip);
  const int height = gtk_widget_get_allocated_height(strip);
  const bool horizontal = side == Side::Top || side == Side::Bottom;
  const double along = horizontal ? x : y;
  const int length = horizontal ? width : height;
  // On a top strip 800 pixels wide, x below 14 gives north-west, x from 786 on gives north-east,
  // and anything between gives north.
  const bool start = along < kResizeCornerPixels;
  const bool end = along >= length - kResizeCornerPixels;
  switch (side) {
    case Side::Top:
      return start ? GDK_WINDOW_EDGE_NORTH_WEST : end ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH;
    case Side::Bottom:
      return start ? GDK_WINDOW_EDGE_SOUTH_WEST : end ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH;
    case Side::Left:
      // Vertical strips run top to bottom, so their start is the upper corner.
      return start ? GDK_WINDOW_EDGE_NORTH_WEST : end ? GDK_WINDOW_EDGE_SOUTH_WEST : GDK_WINDOW_EDGE_WEST;
    case Side::Right:
    default:
      return start ? GDK_WINDOW_EDGE_NORTH_EAST : end ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_EAST;
  }
}

// Maps an edge to the cursor name given to gdk_cursor_new_from_name; the default covers south-east
// and any edge not listed.
const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
    default:
      return "se-resize";
  }
}

// There is one Strip per box, freed together with the box, and all of that box's handlers share
// it.
struct Strip {
  Side side;
  GtkWindow* window;
  int shown_edge = -1;  // the edge whose cursor the strip shows
};

void show_cursor(GtkWidget* box, Strip& strip, GdkWindowEdge edge) {
  GdkWindow* window = gtk_widget_get_window(box);
  // Motion within one part of a strip sets no cursor again, and a box without a window has nothing
  // to set it on.
  if (!window || strip.shown_edge == static_cast<int>(edge)) return;
  // The overlay gives each of its children a window of its own; the box's
  // input window shows that window's cursor.
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), cursor_name(edge));
  gdk_window_set_cursor(window, cursor);
  // The GDK window keeps its own reference to the cursor, so this one is dropped.
  if (cursor) g_object_unref(cursor);
  strip.shown_edge = static_cast<int>(edge);
}

gboolean on_motion(GtkWidget* box, GdkEventMotion* event, gpointer data) {
  auto* strip = static_cast<Strip*>(data);
  show_cursor(box, *strip, edge_at(strip->side, box, event->x, event->y));
  return TRUE;
}

gboolean on_enter(GtkWidget* box, GdkEventCrossing* event, gpointer data) {
  auto* strip = static_cast<Strip*>(data);
  show_cursor(box, *strip, edge_at(strip->side, box, event->x, event->y));
  // Entering is not consumed, so other handlers still see it.
  return FALSE;
}

gboolean on_press(GtkWidget* box, GdkEventButton* event, gpointer data) {
  const auto* strip = static_cast<Strip*>(data);
  // Double and triple clicks come as other event types; they and the other buttons are not taken
  // here.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  gtk_window_begin_resize_drag(strip->window, edge_at(strip->side, box, event->x, event->y),
                               static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer box) {
  // The strips show only while the window is neither maximised nor full screen.
  const bool framed =
      (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0;
  gtk_widget_set_visible(GTK_WIDGET(box), framed);
  return FALSE;
}

}  // namespace

void add_resize_border(GtkWindow* window, GtkOverlay* overlay) {
  for (Side side : kSides) {
    const bool horizontal = side == Side::Top || side == Side::Bottom;
    GtkWidget* box = gtk_event_box_new();
    gtk_widget_set_name(box, "resize-border");
    // With no visible window the box draws nothing and only catches input; placed above its child,
    // it takes the events first.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
    gtk_widget_set_halign(box, horizontal           ? GTK_ALIGN_FILL
                               : side == Side::Left ? GTK_ALIGN_START
                                                    : GTK_ALIGN_END);
    gtk_widget_set_valign(box, !horizontal         ? GTK_ALIGN_FILL
                               : side == Side::Top ? GTK_ALIGN_START
                                                   : GTK_ALIGN_END);
    // A length of -1 leaves the strip's length to the fill alignment, so it spans the whole side.
    gtk_widget_set_size_request(box, horizontal ? -1 : kResizeBorderPixels,
                                horizontal ? kResizeBorderPixels : -1);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK);
    auto* strip = new Strip{side, window};
    g_object_set_data_full(
        G_OBJECT(box), "velloran-strip", strip, +[](gpointer data) { delete static_cast<Strip*>(data); });
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_press), strip);
    g_signal_connect(box, "motion-notify-event", G_CALLBACK(on_motion), strip);
    g_signal_connect(box, "enter-notify-event", G_CALLBACK(on_enter), strip);
    // The overlay may hand the box a new window when it shows again.
    g_signal_connect(
        box, "unmap",
        G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<Strip*>(data)->shown_edge = -1; }), strip);
    // Connecting through the object ends this handler when the box goes, so the window never calls
    // it with a freed box.
    g_signal_connect_object(window, "window-state-event", G_CALLBACK(on_window_state), box, GConnectFlags{});
    gtk_overlay_add_overlay(overlay, box);
  }
}

}  // namespace velloran::shell::detail
