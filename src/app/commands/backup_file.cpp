#include "app/commands/backup_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/os_error.h"

namespace velloran::app::commands {

namespace {

// A path with a NUL byte would name a different, shorter path at the system
// call; it is refused instead.
constexpr std::string_view kNulInPathText = "file name contained an unexpected NUL byte";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  [[nodiscard]] int get() const { return fd_; }

  // Closes now and reports the error a delayed write may surface only here.
  [[nodiscard]] int close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::unexpected<std::string> os_failure(int code) { return std::unexpected(os_error_text(code)); }

int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Makes the rename itself durable; a folder that cannot be synced (some file
// systems refuse) leaves the file written all the same.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// A link at the path stays a link: the file it leads to is the one replaced,
// as writing through the link would do.
std::string link_target(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return path;
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view content) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(std::string(kNulInPathText));
  }
  // "folder/" names a folder whatever is there, as creating it would report.
  if (path.empty() || path.back() == '/') {
    return os_failure(path.empty() ? ENOENT : EISDIR);
  }
  const std::string destination = link_target(path);
  const std::filesystem::path target(destination);
  const std::string name = target.filename().string();
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  std::string temporary = (folder / ("." + name + ".XXXXXX")).string();
  std::vector<char> name_buffer(temporary.begin(), temporary.end());
  name_buffer.push_back('\0');
  FileDescriptor file(::mkostemp(name_buffer.data(), O_CLOEXEC));
  if (file.get() < 0) {
    return os_failure(errno);
  }
  temporary.assign(name_buffer.data());

  int error = write_all(file.get(), content);
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (const int close_error = file.close(); error == 0) error = close_error;
  if (error == 0 && ::rename(temporary.c_str(), destination.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return os_failure(error);
  }
  sync_folder(folder);
  return {};
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(std::string(kNulInPathText));
  }
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    return os_failure(errno);
  }
  // Read straight into the text, sized from the file when it says its size.
  struct stat info {};
  std::size_t expected_size = 0;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected_size = static_cast<std::size_t>(info.st_size);
  }
  std::string content(std::max<std::size_t>(expected_size + 1, 64 * 1024), '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(content.size() * 2);
    const ssize_t got = ::read(file.get(), content.data() + used, content.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  content.resize(used);
  return content;
}

}  // namespace velloran::app::commands
