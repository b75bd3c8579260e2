// The grant of window "main": the framework operations its page may name.
// The page's own commands are not listed; they always reach the dispatcher,
// which answers an unknown name itself.

#include "shell/capability.h"

#include <algorithm>
#include <array>

namespace velloran::shell {

namespace {

using namespace std::string_view_literals;

// Only names starting with this exact, case-sensitive text are framework operations; every other
// name is a page command.
constexpr std::string_view kFrameworkPrefix = "plugin:";

// Searched linearly with exact comparison, so the order of entries does not matter and the
// grouping only helps reading. A name listed only here is still Denied unless kImplemented holds
// it too.
constexpr std::array kGranted{
    // app
    "plugin:app|bundle_type"sv,
    "plugin:app|identifier"sv,
    "plugin:app|framework_version"sv,
    "plugin:app|version"sv,
    // dialog
    "plugin:dialog|ask"sv,
    "plugin:dialog|confirm"sv,
    "plugin:dialog|message"sv,
    "plugin:dialog|open"sv,
    "plugin:dialog|save"sv,
    // event
    "plugin:event|emit"sv,
    "plugin:event|emit_to"sv,
    "plugin:event|listen"sv,
    "plugin:event|unlisten"sv,
    // image
    "plugin:image|from_bytes"sv,
    "plugin:image|from_path"sv,
    "plugin:image|new"sv,
    "plugin:image|rgba"sv,
    "plugin:image|size"sv,
    // menu
    "plugin:menu|append"sv,
    "plugin:menu|create_default"sv,
    "plugin:menu|insert"sv,
    "plugin:menu|is_checked"sv,
    "plugin:menu|is_enabled"sv,
    "plugin:menu|items"sv,
    "plugin:menu|popup"sv,
    "plugin:menu|prepend"sv,
    "plugin:menu|remove"sv,
    "plugin:menu|remove_at"sv,
    "plugin:menu|set_accelerator"sv,
    "plugin:menu|set_as_app_menu"sv,
    "plugin:menu|set_as_help_menu_for_nsapp"sv,
    "plugin:menu|set_as_window_menu"sv,
    "plugin:menu|set_as_windows_menu_for_nsapp"sv,
    "plugin:menu|set_checked"sv,
    "plugin:menu|set_enabled"sv,
    "plugin:menu|set_icon"sv,
    "plugin:menu|set_text"sv,
    "plugin:menu|text"sv,
    // opener
    "plugin:opener|open_url"sv,
    "plugin:opener|reveal_item_in_dir"sv,
    // path
    "plugin:path|basename"sv,
    "plugin:path|dirname"sv,
    "plugin:path|extname"sv,
    "plugin:path|is_absolute"sv,
    "plugin:path|join"sv,
    "plugin:path|normalize"sv,
    "plugin:path|resolve"sv,
    "plugin:path|resolve_directory"sv,
    // resources
    "plugin:resources|close"sv,
    // tray
    "plugin:tray|get_by_id"sv,
    "plugin:tray|remove_by_id"sv,
    "plugin:tray|set_icon"sv,
    "plugin:tray|set_icon_as_template"sv,
    "plugin:tray|set_menu"sv,
    "plugin:tray|set_show_menu_on_left_click"sv,
    "plugin:tray|set_temp_dir_path"sv,
    "plugin:tray|set_title"sv,
    "plugin:tray|set_tooltip"sv,
    "plugin:tray|set_visible"sv,
    // webview
    "plugin:webview|get_all_webviews"sv,
    "plugin:webview|internal_toggle_devtools"sv,
    "plugin:webview|webview_position"sv,
    "plugin:webview|webview_size"sv,
    // window
    "plugin:window|available_monitors"sv,
    "plugin:window|close"sv,
    "plugin:window|current_monitor"sv,
    "plugin:window|cursor_position"sv,
    "plugin:window|get_all_windows"sv,
    "plugin:window|inner_position"sv,
    "plugin:window|inner_size"sv,
    "plugin:window|internal_toggle_maximize"sv,
    "plugin:window|is_always_on_top"sv,
    "plugin:window|is_closable"sv,
    "plugin:window|is_decorated"sv,
    "plugin:window|is_enabled"sv,
    "plugin:window|is_focused"sv,
    "plugin:window|is_fullscreen"sv,
    "plugin:window|is_maximizable"sv,
    "plugin:window|is_maximized"sv,
    "plugin:window|is_minimizable"sv,
    "plugin:window|is_minimized"sv,
    "plugin:window|is_resizable"sv,
    "plugin:window|is_visible"sv,
    "plugin:window|minimize"sv,
    "plugin:window|monitor_from_point"sv,
    "plugin:window|outer_position"sv,
    "plugin:window|outer_size"sv,
    "plugin:window|primary_monitor"sv,
    "plugin:window|scale_factor"sv,
    "plugin:window|start_dragging"sv,
    "plugin:window|theme"sv,
    "plugin:window|title"sv,
    "plugin:window|toggle_maximize"sv,
};

// Each of these nine names also appears in kGranted. route_for needs a name in both lists, so a
// name added here but not to kGranted would still be Denied.
constexpr std::array kImplemented{
    "plugin:window|is_maximized"sv,
    "plugin:window|minimize"sv,
    "plugin:window|toggle_maximize"sv,
    "plugin:window|close"sv,
    "plugin:window|start_dragging"sv,
    "plugin:window|internal_toggle_maximize"sv,
    "plugin:dialog|open"sv,
    "plugin:dialog|save"sv,
    "plugin:opener|open_url"sv,
};

// A linear scan with exact, case-sensitive equality; neither list needs to be sorted.
bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

// Both spans view static constexpr arrays, so they remain valid for the whole program.
std::span<const std::string_view> granted_operations() { return kGranted; }

std::span<const std::string_view> implemented_operations() { return kImplemented; }

// Examples: "list_notes" has no prefix and goes to Command. "plugin:window|minimize" is in both
// lists and goes to Framework. "plugin:window|title" is granted but not implemented, and
// "plugin:fs|read" is in neither list, so both are Denied.
Route route_for(std::string_view name) {
  // A prefix that differs only in case, such as "Plugin:", does not match, so that name goes to
  // the dispatcher as a command.
  if (!name.starts_with(kFrameworkPrefix)) {
    return Route::Command;
  }
  // Both lists must hold the full name exactly as the page sent it, with no trimming or case
  // folding.
  return contains(kGranted, name) && contains(kImplemented, name) ? Route::Framework : Route::Denied;
}

// Puts the name into the message exactly as received, with no escaping.
std::string not_allowed_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

}  // namespace velloran::shell
