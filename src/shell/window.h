#pragma once

// Window "main": an undecorated GTK window holding one WebKit view that is
// served the embedded assets from our own origin, talks to the native side
// through the script bridge, and keeps a persistent profile of its own.

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/call.h"
#include "shell/application_context.h"
#include "shell/input_order.h"

namespace velloran::shell {

class Window {
 public:
  // Receives every bridge message of the page: the command name, its
  // arguments and the responder that answers the page's promise.
  using MessageSink = std::function<void(std::string name, app::CallArgs args, app::Responder respond)>;

  // Needs GTK initialised. `page_scripts` are injected at document start, in
  // order, into pages of our origin only.
  [[nodiscard]] static std::expected<std::unique_ptr<Window>, std::string> create(
      const ApplicationContext& context, const std::vector<std::string_view>& page_scripts, MessageSink sink);

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  [[nodiscard]] GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

  [[nodiscard]] bool is_maximized() const;
  void minimize();
  void toggle_maximize();
  void close();
  // Moves the window with the pointer from the latest primary-button press
  // on the view; does nothing unless that button is still held.
  void start_dragging();

 private:
  explicit Window(const ApplicationContext& context, MessageSink sink);

  static void serve_asset(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data);
  static gboolean on_button_release(GtkWidget* widget, GdkEventButton* event, gpointer data);

  [[nodiscard]] bool shows_own_origin() const;
  [[nodiscard]] bool primary_button_down() const;

  const ApplicationContext& context_;
  MessageSink sink_;
  GtkWidget* window_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkEvent* last_press_ = nullptr;
  std::unique_ptr<InputOrder> input_order_;
};

}  // namespace velloran::shell
