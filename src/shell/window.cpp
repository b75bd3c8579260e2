/*
 * Builds the one GTK window around a WebKit view and routes the page's traffic. create wires a
 * private web context, a URI scheme that serves the embedded assets, the injected scripts, a
 * reply-capable message handler, navigation rules and press tracking, then loads the start page
 * under the own origin. Page messages reach on_script_message, which refuses any page outside the
 * own origin and passes the rest to the sink with a responder. Most signals and the scheme handler
 * get the raw Window pointer, so the destroy handler nulls window_ and view_, and the destructor
 * disconnects its handlers before destroying the widget.
 */
#include "shell/window.h"

#include <filesystem>

#include "shell/automation.h"
#include "shell/bridge.h"
#include "shell/capability.h"
#include "shell/downloads.h"
#include "shell/embedded.h"
#include "shell/page_background.h"
#include "shell/page_painting.h"
#include "shell/resize_border.h"

namespace velloran::shell {

namespace {

// The trailing slash makes every own-origin check stop at the end of the host, so a URI that
// merely begins with the same text and goes on with more host characters does not match.
std::string origin_prefix() { return std::string(kOrigin) + "/"; }

enum class NavigationTarget { OwnPage, OwnDocument, Elsewhere };

// A null URI reaches this as empty text and so counts as elsewhere.
NavigationTarget navigation_target(std::string_view uri) {
  if (uri.starts_with(origin_prefix())) return NavigationTarget::OwnPage;
  if (uri.starts_with("blob:" + origin_prefix())) return NavigationTarget::OwnDocument;
  return NavigationTarget::Elsewhere;
}

// The web view's own profile (local storage, cache) lives under the
// application identifier, never inside the vault's data folder.
WebKitWebContext* new_web_context(const AppConfig& config) {
  // Both folders end in identifier/webview, one under the user data home and one under the user
  // cache home.
  const std::filesystem::path data =
      std::filesystem::path(g_get_user_data_dir()) / config.identifier / "webview";
  const std::filesystem::path cache =
      std::filesystem::path(g_get_user_cache_dir()) / config.identifier / "webview";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context keeps the manager it was built with, so this reference is no longer needed.
  g_object_unref(manager);
  return context;
}

// The pixels are read as RGBA, 8 bits per channel, with rows of size * 4 bytes; a 64-pixel icon
// has 256-byte rows. With no destroy function the pixbuf never frees them.
GdkPixbuf* new_icon_pixbuf(const RgbaIcon& icon) {
  // The pixbuf borrows the context's pixels, which live as long as the process.
  return gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size,
                                  icon.size * 4, nullptr, nullptr);
}

// Gives empty text when the property is missing or not a string; the JS text is copied before its
// buffer is freed, and g_clear_object also copes with a null value.
std::string string_property(JSCValue* object, const char* name) {
  std::string text;
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (value && jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  g_clear_object(&value);
  return text;
}

// The arguments of a page message, or the reader's refusal of their text.
// Nesting is limited as in every transport.
std::expected<app::CallArgs, app::RequestTextError> json_property(JSCValue* object, const char* name) {
  // Starts as an empty JSON object, so missing or undefined args, or a value that yields no JSON
  // text, give {}; only a refusal from parse_call_args gives an error.
  std::expected<app::CallArgs, app::RequestTextError> parsed = nlohmann::json::object();
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (value && !jsc_value_is_undefined(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text) {
      parsed = app::parse_call_args(text);
      g_free(text);
    }
  }
  g_clear_object(&value);
  return parsed;
}

}  // namespace

// Only stores the two; context_ is a reference, so the ApplicationContext must outlive the Window.
Window::Window(const ApplicationContext& context, MessageSink sink)
    : context_(context), sink_(std::move(sink)) {}

std::expected<std::unique_ptr<Window>, std::string> Window::create(
    const ApplicationContext& context, const std::vector<std::string_view>& page_scripts, MessageSink sink) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<Window> self(new Window(context, std::move(sink)));
  const WindowConfig& config = context.config.window;

  // Chosen before WebKit starts the page's processes, which read the choice.
  const bool without_compositing = choose_page_painting();
  // serve_asset gets the raw Window pointer with no destroy notify; the context itself is released
  // only in the destructor.
  self->web_context_ = new_web_context(context.config);
  webkit_web_context_register_uri_scheme(self->web_context_, std::string(kAssetScheme).c_str(),
                                         &Window::serve_asset, self.get(), nullptr);
  detail::watch_downloads(self->web_context_);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The pattern, the origin prefix followed by "*", limits every injected script to pages under
  // the own origin; the list ends with nullptr.
  const std::string allowed = origin_prefix() + "*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  // Injected in the given order, top frame only, at document start; each script object is
  // unreferenced once the manager holds it.
  for (std::string_view script : page_scripts) {
    const std::string source(script);
    WebKitUserScript* user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  // The page's count of the input it has taken, out of its own scripts' reach.
  const std::string input_script(embedded::input_order_script());
  // Added after the page scripts, into the separate world named by InputOrder::kWorld.
  WebKitUserScript* counter = webkit_user_script_new_for_world(
      input_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      InputOrder::kWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, counter);
  webkit_user_script_unref(counter);
  const std::string handler(kMessageHandler);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                              nullptr)) {
    // On failure the content manager is released and the returned unique_ptr destroys the
    // half-built Window, whose destructor then only clears web_context_.
    g_object_unref(content);
    return std::unexpected("cannot register the script message handler");
  }
  // The signal's detail names the handler, so only messages to that handler arrive here.
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(&Window::on_script_message), self.get());

  // Developer tools only in builds without NDEBUG; scripts can never open windows by themselves.
  WebKitSettings* settings = webkit_settings_new();
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (without_compositing) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  // The view holds its own references to the context, the content manager and the settings, so the
  // local ones are dropped just after.
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", self->web_context_, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", detail::automation_enabled(), nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  detail::offer_to_automation(self->web_context_, self->view_, context.config);

  // Must follow the view's creation; the destructor resets it before anything else.
  self->input_order_ = std::make_unique<InputOrder>(self->view_);
  // The press and release handlers keep last_press_ current for start_dragging.
  g_signal_connect(self->view_, "decide-policy", G_CALLBACK(&Window::on_decide_policy), self.get());
  g_signal_connect(self->view_, "button-press-event", G_CALLBACK(&Window::on_button_press), self.get());
  g_signal_connect(self->view_, "button-release-event", G_CALLBACK(&Window::on_button_release), self.get());
  // Files dropped onto the window reach neither the view nor the page.
  gtk_drag_dest_unset(GTK_WIDGET(self->view_));

  self->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(self->window_);
  gtk_window_set_title(window, std::string(config.title).c_str());
  // The role carries config.label; later starts find the window by comparing the role with the
  // default WindowConfig label.
  gtk_window_set_role(window, std::string(config.label).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  // Only the minimum size is hinted; the default size comes from config.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  GdkPixbuf* icon = new_icon_pixbuf(context.window_icon);
  // Set both as the default for all windows and on this one; each keeps its own reference, so the
  // local one goes.
  gtk_window_set_default_icon(icon);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  paint_page_background(self->window_, self->view_);
  // The page asked to close, or a driver ended its session.
  g_signal_connect_swapped(self->view_, "close", G_CALLBACK(gtk_widget_destroy), self->window_);
  // Clearing both pointers makes later window calls and the destructor skip the destroyed widgets;
  // the main loop ends with the window.
  g_signal_connect(self->window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<Window*>(data);
                     self->window_ = nullptr;
                     self->view_ = nullptr;
                     gtk_main_quit();
                   }),
                   self.get());

  // The overlay lets the resize border lie over the view; a fixed-size window gets none.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(self->view_));
  if (config.resizable) detail::add_resize_border(window, GTK_OVERLAY(overlay));
  gtk_container_add(GTK_CONTAINER(self->window_), overlay);
  // The start address is the origin prefix plus config.url, so a url of "index.html" loads kOrigin
  // followed by "/index.html".
  const std::string start = origin_prefix() + std::string(config.url);
  webkit_web_view_load_uri(self->view_, start.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(self->view_));
  gtk_widget_show_all(self->window_);
  gtk_window_present(window);
  return self;
}

// Order matters: InputOrder goes while the view still exists, and the window's handlers carrying
// this are cut before destruction, so the destroy handler neither writes into this Window nor
// quits the main loop.
Window::~Window() {
  input_order_.reset();
  if (last_press_) {
    gdk_event_free(last_press_);
  }
  if (window_) {
    GtkWidget* window = window_;
    window_ = nullptr;
    g_signal_handlers_disconnect_matched(window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_widget_destroy(window);
  }
  // Released last, once the view that used it has gone with the window.
  g_clear_object(&web_context_);
}

// Each window operation first checks window_, which the destroy handler clears.
bool Window::is_maximized() const { return window_ && gtk_window_is_maximized(gtk_window()); }

void Window::minimize() {
  if (window_) gtk_window_iconify(gtk_window());
}

void Window::toggle_maximize() {
  if (!window_) return;
  if (gtk_window_is_maximized(gtk_window())) {
    gtk_window_unmaximize(gtk_window());
  } else {
    gtk_window_maximize(gtk_window());
  }
}

void Window::close() {
  if (window_) gtk_window_close(gtk_window());
}

void Window::start_dragging() {
  // The page asks after its own press event, and the button may be up by
  // then: a move begun now would follow the pointer until the next click.
  if (!window_ || !last_press_ || !primary_button_down()) return;
  // The saved press supplies the button, the root coordinates and the event time for the move.
  const GdkEventButton& press = last_press_->button;
  gtk_window_begin_move_drag(gtk_window(), static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
}

// Reads the pointer device's present state, not the saved event; false when the window is not
// realised or no press is kept.
bool Window::primary_button_down() const {
  GdkWindow* window = gtk_widget_get_window(window_);
  GdkDevice* pointer = last_press_ ? gdk_event_get_device(last_press_) : nullptr;
  if (!window || !pointer) return false;
  GdkModifierType state{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &state);
  return (state & GDK_BUTTON1_MASK) != 0;
}

// Parsed with encoded flags, so the path keeps its percent escapes as sent; only the kAssetHost
// host is looked up, and any other host or an unparseable URI is answered as not found, with an
// empty path in the latter case.
void Window::serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Window*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  const bool own_host = parsed && g_strcmp0(g_uri_get_host(parsed), std::string(kAssetHost).c_str()) == 0;
  const std::string path = parsed ? g_uri_get_path(parsed) : "";
  if (parsed) g_uri_unref(parsed);

  auto asset = own_host ? resolve_asset(self->context_.assets, path)
                        : std::expected<Asset, std::string>(std::unexpected("asset not found: " + path));
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The asset bytes move into a heap vector that the GBytes owns; its free function deletes the
  // vector when the last reference goes, so the data stays valid while WebKit reads the stream
  // after this returns.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), +[](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
  // The page's own fetches read the type from the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", asset->mime_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request holds the response now, so the local references end here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// Looks at the view's current URI; false after destruction or before any URI is set.
bool Window::shows_own_origin() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && std::string_view(uri).starts_with(origin_prefix());
}

gboolean Window::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // Answers the message when the handler returns, with the answer given by
  // then or with the id its answer will come by.
  const detail::PageCall call(reply, jsc_value_get_context(message), self->view_);
  app::Responder respond = call.responder();
  // Read before the origin check, so the refusal can name the command; a missing cmd gives empty
  // text.
  std::string name = string_property(message, "cmd");
  // Only our own pages may call anything at all.
  if (!self->shows_own_origin()) {
    respond(app::Reply::failure(not_allowed_text(name)));
    return TRUE;
  }
  // Nothing may unwind into WebKit's C frames; a copy of the responder can
  // still answer (a second answer is dropped).
  const app::Responder fallback = respond;
  try {
    auto args = json_property(message, "args");
    if (!args) {
      // Any refusal of the args text is answered with the nesting text.
      respond(app::Reply::failure(std::string(app::kNestedTooDeepText)));
      return TRUE;
    }
    // The sink may answer at once or later through the responder it now owns.
    self->sink_(std::move(name), std::move(*args), std::move(respond));
  } catch (const std::exception& e) {
    fallback(app::Reply::failure(e.what()));
  } catch (...) {
    fallback(app::Reply::failure("Internal error"));
  }
  return TRUE;
}

// Returns TRUE only when the decision is taken here; FALSE leaves WebKit's default.
gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The window only ever shows our own page; external links go to the
      // desktop through the opener. A document of the page's own (a blob
      // whose download name WebKit dropped, or one opened directly) would
      // run its own markup in the window: it is saved instead.
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      switch (navigation_target(uri ? uri : "")) {
        case NavigationTarget::OwnPage:
          return FALSE;
        case NavigationTarget::OwnDocument:
          webkit_policy_decision_download(decision);
          return TRUE;
        case NavigationTarget::Elsewhere:
          webkit_policy_decision_ignore(decision);
          return TRUE;
      }
      // Reached only for a value outside the enum; WebKit then decides.
      return FALSE;
    }
    // Every request for a new window is ignored, such as a link with target _blank.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
    default:
      return FALSE;
  }
}

gboolean Window::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // Only a single press of the primary button is kept; double and triple presses are other event
  // types, and the older copy is freed first.
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
    if (self->last_press_) gdk_event_free(self->last_press_);
    self->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;  // the page still sees the press
}

gboolean Window::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // Once the primary button is up, start_dragging finds no press and does nothing.
  if (event->button == GDK_BUTTON_PRIMARY && self->last_press_) {
    gdk_event_free(self->last_press_);
    self->last_press_ = nullptr;
  }
  return FALSE;
}

}  // namespace velloran::shell
