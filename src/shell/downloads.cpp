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

void fail(WebKitDownload* download, const std::string& why) {
  std::fprintf(stderr, "velloran-vault: download failed: %s\n", why.c_str());
  webkit_download_cancel(download);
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
                   }),
                   nullptr);
}

}  // namespace velloran::shell::detail
