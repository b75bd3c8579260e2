#pragma once

// The compiled-in application configuration: the one window "main" and the
// names the desktop knows the program by. Nothing changes it at run time.

#include <string_view>

namespace velloran::shell {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view url = "index.html";
  std::string_view title = "Velloran Vault";
  int width = 1200;  // inner size, logical pixels
  int height = 800;
  int min_width = 800;
  int min_height = 600;
  bool resizable = true;
  bool decorations = false;  // the page draws its own title bar
  bool zoom_hotkeys = false;
};

struct AppConfig {
  std::string_view product_name = "Velloran Vault";
  std::string_view version = "0.1.0";
  std::string_view package_name = "velloran-vault";
  // Reverse-domain identifier; also names the web view's own profile folder,
  // which must stay apart from the vault's data folder (self-destruct
  // removes that one).
  std::string_view identifier = "io.velloran.vault";
  WindowConfig window;
};

// The page's origin: a scheme of ours on a fixed host, so that local
// storage keeps its origin from one start to the next.
inline constexpr std::string_view kAssetScheme = "vault";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kOrigin = "vault://localhost";

// The name under which the page side of the bridge posts its messages.
inline constexpr std::string_view kMessageHandler = "velloran";

}  // namespace velloran::shell
