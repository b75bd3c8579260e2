#pragma once

#include <webkit2/webkit2.h>

#include "app/call.h"

namespace velloran::shell::detail {

// A responder for one page message, callable once from any thread: the
// answer hops to the GTK main loop and settles the page's promise there
// (success as the reply's JSON value, failure as an Error whose message is
// the error text). Takes its own reference to `reply`. `js`, the context the
// message came in, is kept for the replies made while it is recent; `view`,
// the page it came from, is watched without being held.
[[nodiscard]] app::Responder main_loop_responder(WebKitScriptMessageReply* reply, JSCContext* js,
                                                 WebKitWebView* view);

// The text of a failure reply: the JSON string decoded, or the JSON text
// itself when it is not a string.
[[nodiscard]] std::string failure_text(const app::Reply& reply);

}  // namespace velloran::shell::detail
