/*
 * Makes the "opener" plugin. Its handler takes the string "url" argument and lets through only
 * http, https, mailto and tel. It hands the url to the desktop's default handler through GIO, then
 * answers once, with a failure or with null.
 */
#include <gio/gio.h>

#include <algorithm>
#include <array>

#include "shell/embedded.h"
#include "shell/page_painting.h"
#include "shell/plugin.h"

namespace velloran::shell {

namespace {

// The schemes the desktop may be handed; anything else (file:, javascript:,
// custom handlers) is refused.
bool may_open(const std::string& url) {
  using namespace std::string_view_literals;
  constexpr std::array kSchemes{"http"sv, "https"sv, "mailto"sv, "tel"sv};
  gchar* scheme = g_uri_parse_scheme(url.c_str());  // lower-cased
  const bool allowed = scheme && std::ranges::find(kSchemes, std::string_view(scheme)) != kSchemes.end();
  g_free(scheme);
  return allowed;
}

}  // namespace

Plugin opener_plugin() {
  return {"opener", embedded::opener_script(),
          [](Window&, std::string_view, const nlohmann::json& args, app::Responder respond) {
            auto url_it = args.find("url");
            // A missing or non-string url becomes empty; an empty string has no scheme, so it is
            // refused below.
            const std::string url =
                url_it != args.end() && url_it->is_string() ? url_it->get<std::string>() : "";
            if (!may_open(url)) {
              respond(app::Reply::failure("Not allowed to open url " + url));
              return;
            }
            GError* error = nullptr;
            // This context leaves the processor-painter variable set for WebKit out of the
            // launched program's environment. It is released whether or not the launch succeeds.
            GAppLaunchContext* context = launch_context_for_programs();
            const bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
            g_object_unref(context);
            if (!launched) {
              respond(app::Reply::failure(error ? error->message : "cannot open " + url));
              g_clear_error(&error);
              return;
            }
            respond(null_reply());
          }};
}

}  // namespace velloran::shell
