// Answers may come from worker threads (task commands), but WebKit objects
// belong to the main thread, and a reply value must belong to the JavaScript
// context WebKit converts script messages in at the time of the reply. The
// only moment the shell knows that context for sure is while the message's
// handler runs: it is the message's own. So a held reply is never made: an
// answer given before the handler returns goes in the message's reply, and
// any other gets the call's id in that reply and reaches the page later as
// a script run in it, which settles the call by its id. That script is text,
// converted by the page itself, and carries no value of the shell's: how
// late an answer comes, and what WebKit does with its contexts meanwhile,
// does not matter.

#include "shell/bridge.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velloran::shell::detail {

struct PageCallState {
  std::uint64_t id = 0;
  GWeakRef view{};
  std::atomic<bool> answered{false};
  std::mutex mutex;
  bool handler_done = false;        // guarded by mutex
  std::optional<app::Reply> early;  // guarded by mutex: an answer given in the handler

  PageCallState() = default;
  PageCallState(const PageCallState&) = delete;
  PageCallState& operator=(const PageCallState&) = delete;
  ~PageCallState() { g_weak_ref_clear(&view); }
};

namespace {

// Ids of the page's calls: one sequence for the program, so that an answer
// reaching a page loaded after the one that asked matches no call of it.
std::uint64_t next_call_id() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

struct Delivery {
  std::shared_ptr<PageCallState> state;
  app::Reply answer;
};

// Later answers wait here for the main loop, which runs them in the page in
// batches: one script for all the answers a page has been given since the
// last, so that a burst of calls costs the page one script, not one each.
struct Outbox {
  std::mutex mutex;
  std::vector<Delivery> waiting;  // guarded by mutex
};
Outbox& outbox() {
  static Outbox box;
  return box;
}

gboolean deliver_waiting(gpointer) {
  std::vector<Delivery> batch;
  {
    const std::scoped_lock lock(outbox().mutex);
    batch.swap(outbox().waiting);
  }
  // In the order given, one script per page; almost always one page.
  std::vector<std::pair<WebKitWebView*, std::string>> scripts;
  for (const Delivery& delivery : batch) {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&delivery.state->view));
    if (!view) continue;  // the window has gone, and the page with it
    auto page = std::ranges::find(scripts, view, &std::pair<WebKitWebView*, std::string>::first);
    if (page == scripts.end()) {
      page = scripts.insert(scripts.end(), {view, {}});
    } else {
      g_object_unref(view);
    }
    page->second += settle_script(delivery.state->id, delivery.answer);
  }
  for (auto& [view, script] : scripts) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    g_object_unref(view);
  }
  return G_SOURCE_REMOVE;
}

void send_later(Delivery delivery) {
  bool first = false;
  {
    const std::scoped_lock lock(outbox().mutex);
    first = outbox().waiting.empty();
    outbox().waiting.push_back(std::move(delivery));
  }
  if (first) g_idle_add_full(G_PRIORITY_DEFAULT, deliver_waiting, nullptr, nullptr);
}

// The reply goes over as its JSON text, which the page's side of the bridge
// parses: WebKit hands a structured value to the web process one member at a
// time, and for a list of a thousand items that took five to eight times as
// long as the page parsing the same text.
void return_answer(WebKitScriptMessageReply* reply, JSCContext* js, const app::Reply& answer) {
  if (!answer.ok) {
    webkit_script_message_reply_return_error_message(reply, failure_text(answer).c_str());
    return;
  }
  JSCValue* value = jsc_value_new_string(js, answer.json.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

}  // namespace

std::string failure_text(const app::Reply& reply) {
  auto value = nlohmann::json::parse(reply.json, nullptr, false);
  return value.is_string() ? value.get<std::string>() : reply.json;
}

std::string settle_script(std::uint64_t id, const app::Reply& answer) {
  // A JSON string is a JavaScript string literal as well.
  const std::string text = nlohmann::json(answer.ok ? answer.json : failure_text(answer))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "window.__VELLORAN_IPC_SETTLE__(" + std::to_string(id) + (answer.ok ? ",true," : ",false,") + text +
         ");";
}

PageCall::PageCall(WebKitScriptMessageReply* reply, JSCContext* js, WebKitWebView* view)
    : state_(std::make_shared<PageCallState>()), reply_(webkit_script_message_reply_ref(reply)), js_(js) {
  state_->id = next_call_id();
  g_weak_ref_init(&state_->view, view);
}

PageCall::~PageCall() {
  std::optional<app::Reply> early;
  {
    const std::scoped_lock lock(state_->mutex);
    state_->handler_done = true;
    early = std::move(state_->early);
  }
  if (early) {
    return_answer(reply_, js_, *early);
  } else {
    JSCValue* id = jsc_value_new_number(js_, static_cast<double>(state_->id));
    webkit_script_message_reply_return_value(reply_, id);
    g_object_unref(id);
  }
  webkit_script_message_reply_unref(reply_);
}

app::Responder PageCall::responder() const {
  return [state = state_](app::Reply answer) {
    if (state->answered.exchange(true)) return;  // a second answer would settle nothing
    {
      const std::scoped_lock lock(state->mutex);
      if (!state->handler_done) {
        state->early = std::move(answer);
        return;
      }
    }
    send_later(Delivery{state, std::move(answer)});
  };
}

}  // namespace velloran::shell::detail
