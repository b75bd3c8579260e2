#pragma once

#include <webkit2/webkit2.h>

#include "shell/config.h"

namespace velloran::shell::detail {

// Whether this build may be driven by WebKitWebDriver. Only the test build
// says yes; the product never accepts a driver.
[[nodiscard]] bool automation_enabled();

// Lets a driver's session, when one starts on `context`, take `view` as its
// browsing context. The test build also names every resource the view loads
// on standard error ("velloran-vault: resource load <uri>"), each end of a
// download ("velloran-vault: download ended"), and why the page's process
// ended, if it does.
void offer_to_automation(WebKitWebContext* context, WebKitWebView* view, const AppConfig& config);

}  // namespace velloran::shell::detail
