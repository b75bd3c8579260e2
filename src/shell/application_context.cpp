/*
 * Builds the ApplicationContext from embedded data. The window icon PNG is decoded with gdk-pixbuf
 * into 32 x 32 RGBA bytes, and the embedded asset entries become the asset table. A decode failure
 * becomes the error of the whole call.
 */
#include "shell/application_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "shell/embedded.h"

namespace velloran::shell {

namespace {

constexpr int kWindowIconSize = 32;

std::expected<RgbaIcon, std::string> decode_icon(std::string_view png) {
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(),
                                                                     &g_object_unref);
  GError* error = nullptr;
  // close finishes decoding, so a truncated PNG can fail there after write has succeeded; both
  // calls report through the same GError.
  const bool loaded = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                              png.size(), &error) &&
                      gdk_pixbuf_loader_close(loader.get(), &error);
  if (!loaded) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected("the window icon does not decode: " + message);
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loader owns the decoded pixbuf; add_alpha returns a new one with four channels, so each
  // row holds width * 4 bytes even when the PNG had no alpha.
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0),
                                                               &g_object_unref);
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  if (width != kWindowIconSize || height != kWindowIconSize) {
    return std::unexpected("the window icon is not 32 x 32 pixels");
  }
  RgbaIcon icon{kWindowIconSize, {}};
  icon.pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  // Rows may be padded past width * 4 bytes, so each row is copied separately and the padding is
  // left out, giving 32 * 32 * 4 = 4096 bytes.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* rows = gdk_pixbuf_read_pixels(pixbuf.get());
  for (int y = 0; y < height; ++y) {
    icon.pixels.insert(icon.pixels.end(), rows + y * stride, rows + y * stride + width * 4);
  }
  return icon;
}

}  // namespace

std::expected<ApplicationContext, std::string> generated_context() {
  auto icon = decode_icon(embedded::window_icon_png());
  if (!icon) {
    return std::unexpected(icon.error());
  }
  const auto entries = embedded::asset_entries();
  return ApplicationContext{AppConfig{}, AssetTable({entries.begin(), entries.end()}), std::move(*icon)};
}

}  // namespace velloran::shell
