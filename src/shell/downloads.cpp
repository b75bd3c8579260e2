#include "shell/downloads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/compat.h"
#include "shell/download_name.h"

namespace velloran::shell::detail {

namespace {

std::filesystem::path downloads_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

// Only a path that is there counts as taken; a dangling link is, since
// writing through it would put the file wherever it points. Any error other
// than "no such file" means the folder cannot be used.
PathState path_state(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) return PathState::Taken;
  return errno == ENOENT ? PathState::Free : PathState::Unusable;
}

// The page learns of a failure through an event on its window: the page
// only hands the download to WebKit through an anchor, and nothing else would
// ever tell it that the file was not saved.
void tell_page(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return;
  static constexpr char kScript[] = "window.dispatchEvent(new Event('velloran-download-failed'))";
  webkit_web_view_evaluate_javascript(view, kScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Set on a download that the shell itself stopped, whose failure has been
// told already; WebKit then reports it once more, as cancelled.
constexpr char kStoppedHere[] = "velloran-stopped-here";

void fail(WebKitDownload* download, const std::string& why) {
  std::fprintf(stderr, "velloran-vault: download failed: %s\n", why.c_str());
  g_object_set_data(G_OBJECT(download), kStoppedHere, GINT_TO_POINTER(1));
  tell_page(download);
  webkit_download_cancel(download);
}

// Whatever WebKit could not finish (a full disk, a write error, a name taken
// meanwhile), once the destination is set.
void on_failed(WebKitDownload* download, GError* error, gpointer) {
  if (g_object_get_data(G_OBJECT(download), kStoppedHere)) return;
  std::fprintf(stderr, "velloran-vault: download failed: %s\n", error ? error->message : "unknown error");
  tell_page(download);
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::string name = download_file_name(suggested ? suggested : "");
  const std::filesystem::path folder = downloads_folder();
  g_mkdir_with_parents(folder.c_str(), 0700);
  if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) || access(folder.c_str(), W_OK | X_OK) != 0) {
    fail(download, "cannot write into " + folder.string());
    return TRUE;
  }
  const auto destination = unique_download_path(folder, name, path_state);
  if (!destination) {
    fail(download, destination.error());
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  set_download_destination(download, destination->c_str());
  return TRUE;
}

}  // namespace

void watch_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) {
                     g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination),
                                      nullptr);
                     g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
                   }),
                   nullptr);
}

}  // namespace velloran::shell::detail
