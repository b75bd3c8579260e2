#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace velloran::shell {

std::filesystem::path instance_lock_path(const std::filesystem::path& data_folder) {
  std::filesystem::path folder = data_folder.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // "…/Velloran Vault/"
  return folder.parent_path() / ("." + folder.filename().string() + ".lock");
}

InstanceLock InstanceLock::claim(const std::filesystem::path& file, std::string_view startup_id) {
  InstanceLock lock;
  lock.lock_fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock.lock_fd_ < 0) {
    lock.error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
    return lock;
  }
  if (::flock(lock.lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      lock.claim_ = Claim::Elsewhere;
      // The holder's watch sees the change of times, after the id is there.
      // Without the id the window still comes forward; only the launcher's
      // busy cursor waits for its own time-out.
      const bool handed = ::ftruncate(lock.lock_fd_, 0) == 0 &&
                          (startup_id.empty() || ::pwrite(lock.lock_fd_, startup_id.data(), startup_id.size(),
                                                          0) == static_cast<ssize_t>(startup_id.size()));
      if (!handed) lock.error_ = "cannot hand the startup id over: " + std::string(std::strerror(errno));
      ::futimens(lock.lock_fd_, nullptr);
    } else {
      lock.error_ = "cannot lock " + file.string() + ": " + std::strerror(errno);
    }
    lock.release();
    return lock;
  }
  lock.claim_ = Claim::Ours;
  // Watched through the open file rather than its name, so that the watch
  // follows the very file that is locked.
  lock.watch_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const std::string self = "/proc/self/fd/" + std::to_string(lock.lock_fd_);
  if (lock.watch_fd_ >= 0 && ::inotify_add_watch(lock.watch_fd_, self.c_str(), IN_ATTRIB) < 0) {
    ::close(lock.watch_fd_);
    lock.watch_fd_ = -1;
  }
  return lock;
}

InstanceLock InstanceLock::unavailable(std::string why) {
  InstanceLock lock;
  lock.error_ = std::move(why);
  return lock;
}

std::optional<std::string> InstanceLock::take_later_starts() {
  if (watch_fd_ < 0) return std::nullopt;
  bool any = false;
  alignas(inotify_event) std::array<char, 4096> events{};
  while (::read(watch_fd_, events.data(), events.size()) > 0) any = true;
  if (!any) return std::nullopt;
  std::array<char, 1024> id{};
  const ssize_t size = ::pread(lock_fd_, id.data(), id.size(), 0);
  return std::string(id.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : claim_(other.claim_),
      error_(std::move(other.error_)),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      watch_fd_(std::exchange(other.watch_fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    claim_ = other.claim_;
    error_ = std::move(other.error_);
    lock_fd_ = std::exchange(other.lock_fd_, -1);
    watch_fd_ = std::exchange(other.watch_fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
  if (watch_fd_ >= 0) ::close(std::exchange(watch_fd_, -1));
  // Closing the only descriptor of the open file ends the lock.
  if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
}

}  // namespace velloran::shell
