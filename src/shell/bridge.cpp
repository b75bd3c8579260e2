// Answers may come from worker threads (task commands), but WebKit objects
// belong to the main thread. So a pending answer owns its references through
// a holder whose last release is always posted to the main loop, and the
// answer itself travels there in an idle source whose destroy-notify frees
// it, whether or not it ever ran.
//
// A reply value must belong to the JavaScript context WebKit converts
// script messages in at the time of the reply. WebKit drops that context
// after ten seconds in which it converted nothing, and makes a new one for
// the next message. Replies made in the context their message came in, after
// WebKit had dropped it (a file chooser left open, a long import), corrupted
// the engine's memory and crashed the program later; replies made in a
// context of the shell's own crashed it within thousands of replies. So a
// reply is made in the context of the latest message, which WebKit still uses
// while that message is recent; after a longer quiet, a script run in the
// page brings a value of the context WebKit uses now.

#include "shell/bridge.h"

#include <atomic>
#include <chrono>
#include <memory>

#include "shell/automation.h"

namespace velloran::shell::detail {

namespace {

// Half of WebKit's ten seconds: its clock starts a moment before ours.
constexpr gint64 kContextStaysUs = std::chrono::microseconds(std::chrono::seconds(5)).count();

// The context of the latest message and when it came, on the main thread.
struct LatestContext {
  JSCContext* js = nullptr;
  gint64 seen_at = 0;
};
LatestContext& latest_context() {
  static LatestContext latest;
  return latest;
}

void note_context(JSCContext* js) {
  LatestContext& latest = latest_context();
  if (latest.js != js) {
    g_object_ref(js);
    if (latest.js) g_object_unref(latest.js);
    latest.js = js;
  }
  latest.seen_at = g_get_monotonic_time();
}

// The context WebKit still converts messages in, if one is known.
JSCContext* current_context() {
  const LatestContext& latest = latest_context();
  return latest.js && g_get_monotonic_time() - latest.seen_at < kContextStaysUs ? latest.js : nullptr;
}

struct PendingReply {
  WebKitScriptMessageReply* reply;
  GWeakRef view;
  std::atomic<bool> answered{false};
};

void release_on_main_loop(PendingReply* pending) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<PendingReply*>(data);
        webkit_script_message_reply_unref(pending->reply);
        g_weak_ref_clear(&pending->view);
        delete pending;
        return G_SOURCE_REMOVE;
      },
      pending, nullptr);
}

struct Delivery {
  std::shared_ptr<PendingReply> pending;
  app::Reply answer;
};

// The reply goes over as its JSON text, which the page's side of the bridge
// parses: WebKit hands a structured value to the web process one member at a
// time, and for a list of a thousand items that took five to eight times as
// long as the page parsing the same text.
void return_json(WebKitScriptMessageReply* reply, JSCContext* js, const std::string& json) {
  JSCValue* value = jsc_value_new_string(js, json.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

void deliver_in_current_context(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    webkit_script_message_reply_return_error_message(delivery->pending->reply,
                                                     error ? error->message : "the page did not answer");
    g_clear_error(&error);
    return;
  }
  note_context(jsc_value_get_context(value));
  report_fresh_context();
  return_json(delivery->pending->reply, jsc_value_get_context(value), delivery->answer.json);
  g_object_unref(value);
}

gboolean deliver(gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  PendingReply& pending = *delivery->pending;
  if (!delivery->answer.ok) {
    const std::string text = failure_text(delivery->answer);
    webkit_script_message_reply_return_error_message(pending.reply, text.c_str());
    return G_SOURCE_REMOVE;
  }
  if (JSCContext* js = current_context()) {
    return_json(pending.reply, js, delivery->answer.json);
    return G_SOURCE_REMOVE;
  }
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&pending.view));
  if (!view) return G_SOURCE_REMOVE;  // the window has gone, and the page with it
  webkit_web_view_evaluate_javascript(view, "undefined", -1, nullptr, nullptr, nullptr,
                                      deliver_in_current_context, new Delivery{std::move(*delivery)});
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::string failure_text(const app::Reply& reply) {
  auto value = nlohmann::json::parse(reply.json, nullptr, false);
  return value.is_string() ? value.get<std::string>() : reply.json;
}

app::Responder main_loop_responder(WebKitScriptMessageReply* reply, JSCContext* js, WebKitWebView* view) {
  note_context(js);
  std::shared_ptr<PendingReply> pending(new PendingReply{webkit_script_message_reply_ref(reply), {}},
                                        release_on_main_loop);
  g_weak_ref_init(&pending->view, view);
  return [pending](app::Reply answer) {
    if (pending->answered.exchange(true)) {
      return;  // a second answer would settle nothing
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT, deliver, new Delivery{pending, std::move(answer)},
        +[](gpointer data) { delete static_cast<Delivery*>(data); });
  };
}

}  // namespace velloran::shell::detail
