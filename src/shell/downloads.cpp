#include "shell/downloads.h"

#include <filesystem>
#include <system_error>

#include "shell/compat.h"
#include "shell/download_name.h"

namespace velloran::shell::detail {

namespace {

std::filesystem::path downloads_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

// A dangling link counts as taken: writing through it would put the file
// wherever it points.
bool path_taken(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  auto name = download_file_name(suggested ? suggested : "");
  if (!name) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::filesystem::path folder = downloads_folder();
  g_mkdir_with_parents(folder.c_str(), 0700);
  const std::filesystem::path destination = unique_download_path(folder, *name, path_taken);
  webkit_download_set_allow_overwrite(download, FALSE);
  set_download_destination(download, destination.c_str());
  return TRUE;
}

}  // namespace

void watch_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) {
                     g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination),
                                      nullptr);
                   }),
                   nullptr);
}

}  // namespace velloran::shell::detail
