#include "app/commands/backup_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "app/os_error.h"

namespace velloran::app::commands {

namespace {

// A path with a NUL byte would name a different, shorter path at the system
// call; it is refused instead.
constexpr std::string_view kNulInPathText = "file name contained an unexpected NUL byte";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool is_open() const { return fd_ >= 0; }

  // Closes now and reports the error a delayed write may surface only here.
  [[nodiscard]] int close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::unexpected<std::string> os_failure(int code) { return std::unexpected(os_error_text(code)); }

std::unexpected<std::string> refusal(std::string_view text) { return std::unexpected(std::string(text)); }

bool is_device_pipe_or_socket(mode_t mode) {
  return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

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
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The hidden partial file beside `name`: of fixed length, so a name near the
// system's limit of 255 bytes still has one, and the same for every write to
// that name, so one left by a killed export is found again. FNV-1a keeps the
// name stable across builds and runs.
std::string partial_file_name(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char text[32];
  std::snprintf(text, sizeof text, ".velloran-%016llx.part", static_cast<unsigned long long>(hash));
  return text;
}

// Creates the partial file afresh and locks it for the whole write. A partial
// file already there is either left by an export that was killed, and then
// removed, or still held by a running export to the same target: the lock
// tells them apart, and a file is removed only while its name still leads to
// the locked one.
std::expected<FileDescriptor, int> create_partial_file(const std::string& partial) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    FileDescriptor created(
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (created.is_open()) {
      if (::flock(created.get(), LOCK_EX | LOCK_NB) == 0 && names_file(partial, created.get())) {
        return created;
      }
      continue;
    }
    if (errno != EEXIST) return std::unexpected(errno);

    FileDescriptor stale(::open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!stale.is_open()) {
      const int error = errno;
      // A link at the name is no partial file of ours; removing it leaves
      // whatever it leads to alone.
      if (error == ELOOP) ::unlink(partial.c_str());
      if (error == ENOENT || error == ELOOP) continue;
      return std::unexpected(error);
    }
    if (::flock(stale.get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(EWOULDBLOCK);
    if (names_file(partial, stale.get())) ::unlink(partial.c_str());
  }
  return std::unexpected(EEXIST);
}

// The new content written over the old one through `fd`, then cut to length:
// bytes written over already allocated ones need no new space.
int write_in_place(int fd, std::string_view content) {
  if (const int error = write_all(fd, content); error != 0) return error;
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

bool folder_takes_no_new_file(int error) { return error == EACCES || error == EPERM; }

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view content,
                                                       const VaultFiles& vault) {
  if (path.find('\0') != std::string::npos) return refusal(kNulInPathText);
  // "folder/" names a folder whatever is there, as creating it would report.
  if (path.empty() || path.back() == '/') return os_failure(path.empty() ? ENOENT : EISDIR);
  // Links at the last component are followed as the kernel follows them, a
  // dangling one included, so its target is the file written.
  auto followed = link_chain(path);
  if (!followed) return os_failure(followed.error());
  const std::string destination = followed->back().string();
  if (destination.back() == '/') return os_failure(EISDIR);
  // SQLite would take a backup at one of these names for the vault's own
  // journal or log: replay it into the vault, or delete it.
  if (std::ranges::any_of(vault.companions,
                          [&](const auto& name) { return same_entry(destination, name); })) {
    return refusal(kExportOntoVaultText);
  }

  // A target already there is opened for writing first: what a direct write
  // may not touch is not replaced either, and a device or pipe is never
  // opened at all (a pipe without reader would block the open).
  FileDescriptor existing;
  struct stat info {};
  if (::lstat(destination.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
    if (is_device_pipe_or_socket(info.st_mode)) return refusal(kExportOverSpecialFileText);
    // Checked before the vault file is ever opened here: closing any handle
    // on it would drop the locks SQLite holds on it in this process.
    if (std::ranges::find(vault.files, identity_of(info)) != vault.files.end()) {
      return refusal(kExportOntoVaultText);
    }
    existing = FileDescriptor(::open(destination.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!existing.is_open()) return os_failure(errno);
    if (::fstat(existing.get(), &info) != 0) return os_failure(errno);
    if (!S_ISREG(info.st_mode)) return refusal(kExportOverSpecialFileText);
    if (std::ranges::find(vault.files, identity_of(info)) != vault.files.end()) {
      return refusal(kExportOntoVaultText);
    }
  } else if (errno != ENOENT) {
    return os_failure(errno);
  }

  const auto slash = destination.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  const std::string partial = (slash == std::string::npos ? "" : folder) + partial_file_name(name);

  // A folder that takes no new file still lets a writable file in it be
  // rewritten, as a direct write would; only then is the old content at risk.
  auto rewrite_in_place = [&]() -> std::expected<void, std::string> {
    if (const int error = write_in_place(existing.get(), content); error != 0) return os_failure(error);
    if (const int error = existing.close(); error != 0) return os_failure(error);
    return {};
  };

  auto file = create_partial_file(partial);
  if (!file) {
    if (existing.is_open() && folder_takes_no_new_file(file.error())) return rewrite_in_place();
    if (file.error() == EWOULDBLOCK) return refusal(kExportInProgressText);
    return os_failure(file.error());
  }

  int error = write_all(file->get(), content);
  if (error == 0 && ::fsync(file->get()) != 0) error = errno;
  // The lock keeps any other export from removing the partial file, so the
  // name still leads to these bytes unless something outside the protocol
  // replaced it.
  if (error == 0 && !names_file(partial, file->get())) error = EEXIST;
  if (error == 0 && ::rename(partial.c_str(), destination.c_str()) != 0) error = errno;
  if (error != 0) {
    if (names_file(partial, file->get())) ::unlink(partial.c_str());
    if (existing.is_open() && folder_takes_no_new_file(error)) return rewrite_in_place();
    return os_failure(error);
  }
  if (const int closing = file->close(); closing != 0) return os_failure(closing);
  sync_folder(folder);
  return {};
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return refusal(kNulInPathText);
  // Refused before the open where the path already shows it: opening a
  // device can have effects of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && is_device_pipe_or_socket(info.st_mode)) {
    return refusal(kImportFromSpecialFileText);
  }
  // Without O_NONBLOCK a pipe put there meanwhile would hold the open until
  // a writer came.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.is_open()) return os_failure(errno);
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return refusal(kImportFromSpecialFileText);

  // Read straight into the text, sized from the file.
  std::string content(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1, '\0');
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
