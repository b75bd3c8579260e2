#pragma once

// Keeps the page's input in the order it was given. WebKit hands keys and
// pointer presses to the page's process through queues of their own, each
// waiting for the page to take its last event: on a busy machine a click
// passes keys typed before it, which then land in whatever the click
// focused (or press the button it focused). Here a press waits until the
// page has seen every key given before it, and a key every press; whatever
// comes meanwhile waits behind them, in order. The page counts what it has
// seen in a script world of its own (input_order.js).

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <tuple>

namespace velloran::shell {

enum class InputKind { Key, Press, Other };

// What the page has been given or has seen: key presses, pointer presses.
struct InputCounts {
  std::uint64_t keys = 0;
  std::uint64_t presses = 0;
};

// Whether an event of `kind` may go to the page now, with `given` handed to
// it so far and `seen` taken by it.
[[nodiscard]] constexpr bool may_pass(InputKind kind, InputCounts given, InputCounts seen) {
  switch (kind) {
    case InputKind::Key:
      return seen.presses >= given.presses;
    case InputKind::Press:
      return seen.keys >= given.keys;
    case InputKind::Other:
      return true;
  }
  return true;
}

class InputOrder {
 public:
  // The world the page's counting script runs in.
  static constexpr const char* kWorld = "velloran-input";

  // Watches the input events of `view`, which must outlive this.
  explicit InputOrder(WebKitWebView* view);
  InputOrder(const InputOrder&) = delete;
  InputOrder& operator=(const InputOrder&) = delete;
  ~InputOrder();

 private:
  static gboolean on_event(GtkWidget* widget, GdkEvent* event, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer data);
  static gboolean on_tick(gpointer data);
  static void on_counts(GObject* view, GAsyncResult* result, gpointer data);

  void count(InputKind kind, const GdkEvent* event);
  [[nodiscard]] bool is_returned_key(const GdkEvent* event) const;
  void release_ready();
  void replay(GdkEvent* event);
  void ask();
  void give_up();
  void stop_ticking();
  [[nodiscard]] InputCounts seen() const;

  WebKitWebView* view_;
  GCancellable* cancellable_;
  std::deque<GdkEvent*> held_;
  InputCounts given_;
  // The page's latest counts, and what is taken as seen beyond them: the
  // events it was last given up on, until its own counts catch up.
  InputCounts page_;
  InputCounts written_off_;
  // The keys given lately (time, key code): WebKit hands a key the page
  // left alone back to the window, through the view once more.
  std::deque<std::tuple<GdkEventType, guint32, guint16>> recent_keys_;
  bool replaying_ = false;
  bool asking_ = false;
  guint tick_ = 0;
  gint64 progress_at_ = 0;
};

}  // namespace velloran::shell
