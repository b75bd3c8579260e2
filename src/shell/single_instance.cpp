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

InstanceLock InstanceLock::claim(const std::filesystem::path& file) {
  InstanceLock lock;
  lock.lock_fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock.lock_fd_ < 0) {
    lock.error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
    return lock;
  }
  if (::flock(lock.lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      // The holder's watch sees the change of times; the file holds no data.
      lock.claim_ = Claim::Elsewhere;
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

bool InstanceLock::take_later_starts() {
  if (watch_fd_ < 0) return false;
  bool any = false;
  alignas(inotify_event) std::array<char, 4096> events{};
  while (::read(watch_fd_, events.data(), events.size()) > 0) any = true;
  return any;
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
