#pragma once

#include <webkit2/webkit2.h>

namespace velloran::shell::detail {

// Saves every download the page starts into the user's Downloads folder (the
// home folder when there is none) under its suggested name reduced to one
// path component without control characters (a plain fallback name when
// nothing is left of it), never over an existing file.
void watch_downloads(WebKitWebContext* context);

}  // namespace velloran::shell::detail
