#pragma once

// The one place that knows which WebKitGTK API generation is in use.

#include <webkit2/webkit2.h>

namespace velloran::shell::detail {

// WebKitGTK 2.40 and later take a file path; earlier releases a file URI.
inline void set_download_destination(WebKitDownload* download, const char* path) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_download_set_destination(download, path);
#else
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
#endif
}

}  // namespace velloran::shell::detail
