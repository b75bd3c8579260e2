#pragma once

// One window per data folder. A lock file held with flock stands for the
// folder; it needs no session bus, so it holds under a bare X server as on a
// desktop, and it goes when the process ends, however it ends. A later start
// that finds it held writes its startup-notification id into the file and
// renews the file's times; the holder watches for that and comes to the
// front, completing the launcher's startup notification.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::shell {

// The lock file of a data folder: beside it, hidden, never inside. The folder
// may be missing at start (nothing creates it before a vault is made), and
// self-destruct removes it with everything in it.
[[nodiscard]] std::filesystem::path instance_lock_path(const std::filesystem::path& data_folder);

class InstanceLock {
 public:
  enum class Claim {
    Ours,         // this process holds the lock
    Elsewhere,    // another process holds it, and has been told of this start
    Unavailable,  // the file cannot be made or locked; see error()
  };

  // Opens `file` (creating it, 0600, in a folder that must exist) and locks
  // it without waiting; when another process holds it, hands that process
  // `startup_id` (empty when the launcher gave none). The descriptors are
  // closed on exec, so that the processes the window starts never keep the
  // lock alive.
  [[nodiscard]] static InstanceLock claim(const std::filesystem::path& file,
                                          std::string_view startup_id = {});
  // No lock at all (there is nowhere to keep one), for the reason given.
  [[nodiscard]] static InstanceLock unavailable(std::string why);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  [[nodiscard]] Claim state() const { return claim_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  // Held locks only: a descriptor that turns readable when a later start
  // has found the lock held (-1 when it cannot be watched), and the call
  // that empties it: nothing when no later start came meanwhile, else the
  // startup id of the latest.
  [[nodiscard]] int later_starts_fd() const { return watch_fd_; }
  [[nodiscard]] std::optional<std::string> take_later_starts();

 private:
  InstanceLock() = default;
  void release();

  Claim claim_ = Claim::Unavailable;
  std::string error_;
  int lock_fd_ = -1;
  int watch_fd_ = -1;
};

}  // namespace velloran::shell
