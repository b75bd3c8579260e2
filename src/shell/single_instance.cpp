#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace velloran::shell {

namespace {

// How often a later start looks at the lock again while no event comes.
constexpr std::int64_t kRecheckMs = 200;

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Reads every event the watch holds; whether there was any.
bool drain_events(int watch_fd) {
  bool any = false;
  alignas(inotify_event) std::array<char, 4096> events{};
  while (::read(watch_fd, events.data(), events.size()) > 0) any = true;
  return any;
}

}  // namespace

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
  if (::flock(lock.lock_fd_, LOCK_EX | LOCK_NB) == 0) {
    lock.hold();
    return lock;
  }
  if (errno != EWOULDBLOCK) {
    lock.error_ = "cannot lock " + file.string() + ": " + std::strerror(errno);
    lock.release();
    return lock;
  }
  lock.claim_ = Claim::Elsewhere;
  // Watched from before the hand-over, so that no answer can come between
  // the two; the events of our own writes only wake the wait for nothing.
  lock.watch_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (lock.watch_fd_ < 0 || ::inotify_add_watch(lock.watch_fd_, fd_path(lock.lock_fd_).c_str(),
                                                IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    lock.error_ = "cannot watch " + file.string() + ": " + std::strerror(errno);
    lock.release();
    return lock;
  }
  // The line is never empty, even without an id, so that an empty file
  // always means that the holder has answered. The times are renewed only
  // once the whole line is there: the holder reads the file when they change.
  const std::string line = std::string(startup_id) + "\n";
  if (::ftruncate(lock.lock_fd_, 0) != 0 ||
      ::pwrite(lock.lock_fd_, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size()) ||
      ::futimens(lock.lock_fd_, nullptr) != 0) {
    lock.error_ = "cannot hand this start over to the running window through " + file.string() + ": " +
                  std::strerror(errno);
    lock.release();
  }
  return lock;
}

void InstanceLock::hold() {
  claim_ = Claim::Ours;
  if (watch_fd_ >= 0) ::close(std::exchange(watch_fd_, -1));
  // Watched through the open file rather than its name, so that the watch
  // follows the very file that is locked.
  watch_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_fd_ >= 0 && ::inotify_add_watch(watch_fd_, fd_path(lock_fd_).c_str(), IN_ATTRIB) < 0) {
    ::close(std::exchange(watch_fd_, -1));
  }
}

InstanceLock InstanceLock::unavailable(std::string why) {
  InstanceLock lock;
  lock.error_ = std::move(why);
  return lock;
}

std::optional<std::string> InstanceLock::take_later_starts() {
  if (claim_ != Claim::Ours || watch_fd_ < 0) return std::nullopt;
  if (!drain_events(watch_fd_)) return std::nullopt;
  std::array<char, 1024> id{};
  const ssize_t size = ::pread(lock_fd_, id.data(), id.size(), 0);
  std::string_view line(id.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
  line = line.substr(0, line.find('\n'));
  return std::string(line);
}

void InstanceLock::answer_later_starts() {
  if (claim_ == Claim::Ours && lock_fd_ >= 0) {
    // Changes the size, never the times: the holder's own watch stays quiet.
    if (::ftruncate(lock_fd_, 0) != 0) {
      std::fprintf(stderr, "velloran-vault: cannot answer a later start: %s\n", std::strerror(errno));
    }
  }
}

InstanceLock::Answer InstanceLock::await_holder(std::chrono::milliseconds limit) {
  if (claim_ != Claim::Elsewhere || watch_fd_ < 0) return Answer::None;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      hold();
      return Answer::LetGo;
    }
    struct stat info {};
    if (::fstat(lock_fd_, &info) == 0 && info.st_size == 0) return Answer::CameForward;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Answer::None;
    // The lock's end shows as the holder closing the file; the short poll
    // also covers a holder whose close was not seen (it ended on another
    // mount's view of the file, say).
    pollfd entry{watch_fd_, POLLIN, 0};
    ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count(), kRecheckMs)));
    drain_events(watch_fd_);
  }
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
