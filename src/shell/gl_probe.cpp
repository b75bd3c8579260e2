/*
 * Learns the GL renderer name of GDK's display. It makes a throwaway 1×1 OpenGL ES 2 pbuffer
 * context on that display's EGL display, reads the renderer string while the context is current,
 * then unbinds and destroys it. egl_display chooses the platform display that matches GDK's
 * backend, and current_renderer reads the string. display_gl_renderer joins the two and returns
 * nothing when any step fails.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "shell/gl_renderer.h"

namespace velloran::shell {

namespace {

constexpr EGLenum kGlRenderer = 0x1F01;  // GL_RENDERER
using GetString = const unsigned char* (*)(EGLenum);

// The EGL display of GDK's own display: the one WebKit draws through.
EGLDisplay egl_display() {
  GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_X11
  // The native X11 or Wayland connection is handed to EGL so that the probe uses the same
  // connection GDK holds.
  if (GDK_IS_X11_DISPLAY(display))
    return eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    return eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display),
                                 nullptr);
#endif
  // Any other backend falls back to EGL's default display.
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

std::optional<std::string> current_renderer() {
  // glGetString is looked up through EGL. A null pointer or a null string both give no renderer.
  auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
  const unsigned char* text = get_string ? get_string(kGlRenderer) : nullptr;
  if (text == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(text));
}

}  // namespace

std::optional<std::string> display_gl_renderer() {
  EGLDisplay display = egl_display();
  // A missing display or failed initialisation gives nothing, before any EGL object is made.
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return std::nullopt;
  std::optional<std::string> renderer;
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES2_BIT, EGL_NONE};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // Only one config is requested. `configs` reports how many matched, and zero means none did.
  if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE &&
      eglChooseConfig(display, config_attributes, &config, 1, &configs) == EGL_TRUE && configs > 0) {
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    // The renderer is read only while this context is current; otherwise it stays empty.
    if (surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT &&
        eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
      renderer = current_renderer();
      // Unbinding right after the read leaves nothing current on this thread before the context
      // and surface are destroyed.
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  }
  // Never terminated: WebKit may draw through the same display, and a
  // terminated display would be taken from under it.
  eglReleaseThread();
  return renderer;
}

}  // namespace velloran::shell
