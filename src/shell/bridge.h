#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/call.h"

namespace velloran::shell::detail {

struct PageCallState;

// One page message and its answer. The answer may come from any thread at
// any time; it is made on the GTK main loop. A message answered before its
// handler returns is answered in its own reply (success as the reply's JSON
// text, failure as an Error whose message is the error text). One that is
// still running then gets a number for a reply, the call's id, and its
// answer later reaches the page through a script run in it that settles the
// call of that id; the page's side of the bridge waits for it. `view`, the
// page the message came from, is watched without being held.
class PageCall {
 public:
  // Takes its own reference to `reply`; `js` is the context the message came
  // in, which is used only while the handler runs.
  PageCall(WebKitScriptMessageReply* reply, JSCContext* js, WebKitWebView* view);
  // The end of the message's handler: the answer given by now goes in the
  // reply, else the call's id does.
  ~PageCall();
  PageCall(const PageCall&) = delete;
  PageCall& operator=(const PageCall&) = delete;

  // Callable once from any thread; a second answer settles nothing.
  [[nodiscard]] app::Responder responder() const;

 private:
  std::shared_ptr<PageCallState> state_;
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

// The text of a failure reply: the JSON string decoded, or the JSON text
// itself when it is not a string.
[[nodiscard]] std::string failure_text(const app::Reply& reply);

// The script that settles the call `id` in the page with `answer`.
[[nodiscard]] std::string settle_script(std::uint64_t id, const app::Reply& answer);

}  // namespace velloran::shell::detail
