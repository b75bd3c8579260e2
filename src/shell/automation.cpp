// Compiled once per program: with VELLORAN_AUTOMATION for the test build
// that WebKitWebDriver drives, without it for the product.

#include "shell/automation.h"

#include <cstdio>
#include <string>

namespace velloran::shell::detail {

#ifdef VELLORAN_AUTOMATION

namespace {

WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

struct Offer {
  WebKitWebView* view;
  std::string name;
  std::string version;
};

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* offer = static_cast<Offer*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, offer->name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(offer->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), offer->view);
}

}  // namespace

bool automation_enabled() { return true; }

// Every resource the view loads, named on standard error, so that the tests
// can tell that nothing was fetched from outside our origin.
void on_resource_load(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  std::fprintf(stderr, "velloran-vault: resource load %s\n", uri ? uri : "");
  std::fflush(stderr);
}

// Why the page's process ended, named on standard error: a driver that
// loses its page only reports "page crash or hang", which cannot tell a
// crash from a process ended for its memory.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded its memory limit"
                                                                         : "the program ended it";
  std::fprintf(stderr, "velloran-vault: the page's process ended: %s\n", why);
  std::fflush(stderr);
}

// WebKit tells a download's failure before its end, so once a download has
// ended a test knows that no failure of it is still to come.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer) {
                     std::fprintf(stderr, "velloran-vault: download ended\n");
                     std::fflush(stderr);
                   }),
                   nullptr);
}

void offer_to_automation(WebKitWebContext* context, WebKitWebView* view, const AppConfig& config) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  auto* offer = new Offer{view, std::string(config.package_name), std::string(config.version)};
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started), offer,
      +[](gpointer data, GClosure*) { delete static_cast<Offer*>(data); }, GConnectFlags{});
}

#else

bool automation_enabled() { return false; }

void offer_to_automation(WebKitWebContext*, WebKitWebView*, const AppConfig&) {}

#endif

}  // namespace velloran::shell::detail
