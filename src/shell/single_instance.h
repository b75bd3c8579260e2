#pragma once

// One window per data folder. A lock file held with flock stands for the
// folder; it needs no session bus, so it holds under a bare X server as on a
// desktop, and it goes when the holder lets it go or ends, however it ends.
// A later start that finds it held writes its startup-notification id into
// the file as one line and renews the file's times; the holder watches for
// that, comes to the front, completing the launcher's startup notification,
// and answers by emptying the file. The later start waits for that answer or
// for the lock to be let go, whichever comes first: a holder whose window has
// already gone lets go without answering.

#include <chrono>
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
                  // (unless error() says why it could not be)
    Unavailable,  // the file cannot be made or locked; see error()
  };

  // Opens `file` (creating it, 0600, in a folder that must exist) and locks
  // it without waiting; when another process holds it, hands that process
  // `startup_id` (empty when the launcher gave none), or fails to, with the
  // reason in error(). The descriptors are closed on exec, so that the
  // processes the window starts never keep the lock alive.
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
  [[nodiscard]] int later_starts_fd() const { return claim_ == Claim::Ours ? watch_fd_ : -1; }
  [[nodiscard]] std::optional<std::string> take_later_starts();
  // Held locks only: tells every later start waiting so far that the window
  // has come forward for it.
  void answer_later_starts();

  // What a later start's wait ended with.
  enum class Answer {
    CameForward,  // the holder's window came forward
    LetGo,        // the holder let the lock go, and this lock holds it now
    None,         // neither within the limit (or there was nothing to wait for)
  };
  // Later starts that handed over only: waits up to `limit` for the holder's
  // answer or for the lock.
  [[nodiscard]] Answer await_holder(std::chrono::milliseconds limit);

  // Ends the lock (or this start's part in it) now rather than at
  // destruction.
  void release();

 private:
  InstanceLock() = default;
  void hold();

  Claim claim_ = Claim::Unavailable;
  std::string error_;
  int lock_fd_ = -1;
  int watch_fd_ = -1;
};

}  // namespace velloran::shell
