// Answers may come from worker threads (task commands), but WebKit objects
// belong to the main thread. So a pending answer owns its reference through
// a holder whose last release is always posted to the main loop, and the
// answer itself travels there in an idle source whose destroy-notify frees
// it, whether or not it ever ran.
//
// Reply values are made in a JavaScript context of the shell's own, which
// lives as long as the process. The context a message arrives in is WebKit's,
// which WebKit drops after ten seconds without messages and replaces; a reply
// that held on to it (a file chooser left open, a long import) was the last
// to let go, and tearing that engine down from here crashed the program.

#include "shell/bridge.h"

#include <atomic>
#include <memory>

namespace velloran::shell::detail {

namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  std::atomic<bool> answered{false};
};

// Never released: an engine torn down while the process runs is what this
// context is here to avoid.
JSCContext* reply_context() {
  static JSCContext* const context = jsc_context_new();
  return context;
}

void release_on_main_loop(PendingReply* pending) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<PendingReply*>(data);
        webkit_script_message_reply_unref(pending->reply);
        delete pending;
        return G_SOURCE_REMOVE;
      },
      pending, nullptr);
}

struct Delivery {
  std::shared_ptr<PendingReply> pending;
  app::Reply answer;
};

gboolean deliver(gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  PendingReply& pending = *delivery->pending;
  if (delivery->answer.ok) {
    // The reply goes over as its JSON text, which the page's side of the
    // bridge parses: WebKit hands a structured value to the web process one
    // member at a time, and for a list of a thousand items that took five to
    // eight times as long as the page parsing the same text.
    JSCValue* value = jsc_value_new_string(reply_context(), delivery->answer.json.c_str());
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
  } else {
    const std::string text = failure_text(delivery->answer);
    webkit_script_message_reply_return_error_message(pending.reply, text.c_str());
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

std::string failure_text(const app::Reply& reply) {
  auto value = nlohmann::json::parse(reply.json, nullptr, false);
  return value.is_string() ? value.get<std::string>() : reply.json;
}

app::Responder main_loop_responder(WebKitScriptMessageReply* reply) {
  std::shared_ptr<PendingReply> pending(new PendingReply{webkit_script_message_reply_ref(reply)},
                                        release_on_main_loop);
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
