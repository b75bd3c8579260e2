/*
 * Keeps key, button, motion and scroll events from reaching the web view before the page has taken
 * the key presses and button presses already given to it. InputOrder counts each key and press it
 * lets through (given_) and polls the page's inputSeen() for the page's own counts (page_). Later
 * ordered events wait in held_ while may_pass says they must. Each poll answer, and a 10 ms timer,
 * replays in order whatever may pass. Five seconds without progress replays everything and writes
 * off the difference, and cancelling on destruction keeps a late answer away from a freed object.
 */
#include "shell/input_order.h"

#include <algorithm>

namespace velloran::shell {

namespace {

// What the page must have seen once a held event has waited this long
// without the page taking anything more is no longer waited for: a page
// that never counts one (a key the engine keeps to itself) costs one such
// wait, not every click after it.
constexpr gint64 kStallMicroseconds = 5'000'000;
constexpr guint kAskIntervalMilliseconds = 10;
// How many counted key events are remembered so that they can be recognised when they come back.
constexpr std::size_t kRecentKeys = 64;

// Only these types are held and replayed in order; all other types go straight to the view.
bool is_ordered(GdkEventType type) {
  switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
      return true;
    default:
      return false;
  }
}

bool is_repeat_press(const GdkEvent* event) {
  return event && (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS);
}

// The engine makes no press of its own for a press that a double or triple
// press follows at once: that one makes it.
InputKind kind_of(const GdkEvent* event, const GdkEvent* next) {
  if (event->type == GDK_KEY_PRESS) return InputKind::Key;
  const bool press = event->type == GDK_BUTTON_PRESS || is_repeat_press(event);
  // Only presses of buttons 1 to 3 count. Releases, motion, scroll and other buttons are Other.
  if (!press || event->button.button < 1 || event->button.button > 3) return InputKind::Other;
  // Example: a press followed in the queue by a double press is Other, and the double press counts
  // as the Press.
  if (event->type == GDK_BUTTON_PRESS && is_repeat_press(next)) return InputKind::Other;
  return InputKind::Press;
}

InputKind kind_of_incoming(const GdkEvent* event) {
  // gdk_event_peek returns a copy of the next queued event, or null; the copy is freed here.
  GdkEvent* next = gdk_event_peek();
  const InputKind kind = kind_of(event, next);
  if (next) gdk_event_free(next);
  return kind;
}

}  // namespace

InputOrder::InputOrder(WebKitWebView* view) : view_(view), cancellable_(g_cancellable_new()) {
  // The weak pointer sets view_ to null when the view is finalised, which is why later code checks
  // view_.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(view_, "event", G_CALLBACK(&InputOrder::on_event), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&InputOrder::on_load_changed), this);
}

InputOrder::~InputOrder() {
  stop_ticking();
  // Cancelling makes a pending on_counts return on the cancelled error without touching this
  // object.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  // Held events are copies owned here; they are freed without being replayed.
  for (GdkEvent* event : held_) gdk_event_free(event);
  if (view_) {
    g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

gboolean InputOrder::on_event(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<InputOrder*>(data);
  // FALSE lets the view handle the event. Replays, unordered types and key events already counted
  // pass through untouched.
  if (self->replaying_ || !is_ordered(event->type) || self->is_returned_key(event)) return FALSE;
  const InputKind kind = kind_of_incoming(event);
  // An event passes at once only while nothing is held, so no new event can overtake a held one.
  if (self->held_.empty() && may_pass(kind, self->given_, self->seen())) {
    self->count(kind, event);
    return FALSE;
  }
  // The stall clock starts with the first held event.
  if (self->held_.empty()) self->progress_at_ = g_get_monotonic_time();
  self->held_.push_back(gdk_event_copy(event));
  self->ask();
  // TRUE keeps the original from the view; its copy is replayed later.
  return TRUE;
}

// A new page counts from nothing.
void InputOrder::on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer data) {
  auto* self = static_cast<InputOrder*>(data);
  // Only a commit resets the counts; events already held stay held.
  if (load != WEBKIT_LOAD_COMMITTED) return;
  self->given_ = {};
  self->page_ = {};
  self->written_off_ = {};
}

void InputOrder::count(InputKind kind, const GdkEvent* event) {
  if (kind == InputKind::Key) ++given_.keys;
  if (kind == InputKind::Press) ++given_.presses;
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
    // Key events are remembered by type, time and hardware keycode, and the oldest entry is
    // dropped beyond kRecentKeys.
    recent_keys_.emplace_back(event->type, event->key.time, event->key.hardware_keycode);
    if (recent_keys_.size() > kRecentKeys) recent_keys_.pop_front();
  }
}

bool InputOrder::is_returned_key(const GdkEvent* event) const {
  if (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE) return false;
  return std::ranges::find(recent_keys_, std::tuple{event->type, event->key.time,
                                                    event->key.hardware_keycode}) != recent_keys_.end();
}

void InputOrder::replay(GdkEvent* event) {
  // The event has already left the queue, so the new front is its successor; the last held event
  // has none.
  const InputKind kind = kind_of(event, held_.empty() ? nullptr : held_.front());
  count(kind, event);
  // If the view is gone, the event is still counted and freed.
  if (view_) {
    // replaying_ lets on_event pass the re-sent event without holding it or counting it again.
    replaying_ = true;
    gtk_widget_event(GTK_WIDGET(view_), event);
    replaying_ = false;
  }
  gdk_event_free(event);
}

void InputOrder::release_ready() {
  while (!held_.empty()) {
    GdkEvent* event = held_.front();
    const GdkEvent* next = held_.size() > 1 ? held_[1] : nullptr;
    // Stops at the first event that must wait, so the events behind it keep their order.
    if (!may_pass(kind_of(event, next), given_, seen())) break;
    held_.pop_front();
    replay(event);
  }
  if (held_.empty()) stop_ticking();
}

void InputOrder::give_up() {
  while (!held_.empty()) {
    GdkEvent* event = held_.front();
    held_.pop_front();
    replay(event);
  }
  // Example: 5 keys given and 3 seen by the page leaves written_off_.keys at 2, so seen() equals
  // given_ and new events can pass.
  written_off_ = {given_.keys - std::min(page_.keys, given_.keys),
                  given_.presses - std::min(page_.presses, given_.presses)};
  stop_ticking();
}

InputCounts InputOrder::seen() const {
  return {page_.keys + written_off_.keys, page_.presses + written_off_.presses};
}

void InputOrder::ask() {
  // The timer is started once, and only one evaluation is in flight at a time.
  if (!tick_) {
    tick_ = g_timeout_add(kAskIntervalMilliseconds, &InputOrder::on_tick, this);
  }
  if (asking_ || !view_) return;
  asking_ = true;
  webkit_web_view_evaluate_javascript(view_, "inputSeen()", -1, kWorld, nullptr, cancellable_,
                                      &InputOrder::on_counts, this);
}

gboolean InputOrder::on_tick(gpointer data) {
  auto* self = static_cast<InputOrder*>(data);
  if (self->held_.empty()) {
    // tick_ is cleared before returning G_SOURCE_REMOVE, so stop_ticking does not remove the
    // source that is being dispatched.
    self->tick_ = 0;
    return G_SOURCE_REMOVE;
  }
  // The stall counts from the first hold or from the last change in the page's counts.
  if (g_get_monotonic_time() - self->progress_at_ > kStallMicroseconds) {
    // Cleared before give_up for the same reason, since give_up calls stop_ticking.
    self->tick_ = 0;
    self->give_up();
    return G_SOURCE_REMOVE;
  }
  self->ask();
  return G_SOURCE_CONTINUE;
}

void InputOrder::stop_ticking() {
  if (tick_) {
    g_source_remove(tick_);
    tick_ = 0;
  }
}

void InputOrder::on_counts(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Only the destructor cancels, and by then `data` may already be freed.
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;  // this order is gone
  }
  auto* self = static_cast<InputOrder*>(data);
  self->asking_ = false;
  if (!value || !jsc_value_is_array(value)) {
    // A page without the counter (another document, a failed load) cannot
    // say: what waits for it goes now.
    g_clear_error(&error);
    g_clear_object(&value);
    self->give_up();
    return;
  }
  // A non-number element reads as 0, a negative value is clamped to 0, and a fraction is
  // truncated.
  const auto at = [value](guint index) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, index);
    const double number = jsc_value_is_number(item) ? jsc_value_to_double(item) : 0;
    g_object_unref(item);
    return static_cast<std::uint64_t>(std::max(number, 0.0));
  };
  const InputCounts page{at(0), at(1)};
  g_object_unref(value);
  // Only a change in the counts is progress; the same answer repeated does not postpone giving up.
  if (page.keys != self->page_.keys || page.presses != self->page_.presses) {
    self->progress_at_ = g_get_monotonic_time();
  }
  self->page_ = page;
  // A slow page that has caught up with what was written off needs the
  // allowance no more.
  const auto owed = [](std::uint64_t given, std::uint64_t seen) { return given - std::min(seen, given); };
  // Example: 5 given, 2 written off, page now at 4: owed is 1, so the allowance drops to 1 and
  // seen() stays at 5.
  self->written_off_ = {std::min(self->written_off_.keys, owed(self->given_.keys, page.keys)),
                        std::min(self->written_off_.presses, owed(self->given_.presses, page.presses))};
  self->release_ready();
}

}  // namespace velloran::shell
